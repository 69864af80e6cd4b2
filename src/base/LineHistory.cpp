#include "base/LineHistory.hpp"

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

namespace crv::rewinds {

namespace {
// The moves back that can still be the lowest of those after some count: (count after it, line),
// counts and lines both rising. A move back to a line hides every earlier one at that line or
// later, so the list is as long as the lines rise, and a move back to line 1 empties it.
std::vector<std::pair<std::uint64_t, int>>& movesBack() {
    static std::vector<std::pair<std::uint64_t, int>> moves;
    return moves;
}
} // namespace

void record(int line) {
    auto& moves = movesBack();
    while (!moves.empty() && moves.back().second >= line)
        moves.pop_back();
    moves.emplace_back(++detail::g_count, line);
}

int lowestSince(std::uint64_t seen) {
    const auto& moves = movesBack();
    const auto first =
        std::upper_bound(moves.begin(), moves.end(), seen,
                         [](std::uint64_t count, const auto& move) { return count < move.first; });
    return first == moves.end() ? INT_MAX : first->second;
}

} // namespace crv::rewinds
