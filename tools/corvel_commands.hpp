#pragma once
// The launcher's subcommands, one file each; corvel.cpp only picks one by its first argument.

namespace corvel {

/** corvel render NOVEL --line N[,M...] [--script FILE] [-W w -H h] -o OUT.png */
int renderMain(int argc, char** argv);
/** corvel lint [--werror] [--script FILE] NOVEL: runs the corvel-lint program beside the launcher. */
int lintMain(int argc, char** argv);
/** corvel test NOVEL TESTFILE [--update] */
int testMain(int argc, char** argv);
/** corvel new NOVEL [--title TEXT] [--size WxH] */
int newMain(int argc, char** argv);
/** corvel pack NOVEL -o OUT [--title TEXT] [-W w -H h] */
int packMain(int argc, char** argv);

} // namespace corvel
