/*
 * Loads textures and fonts for the two process-wide pools and shares them by file name. get
 * returns a live entry stored under the path's last component, or else loads the file. Until a
 * load succeeds, disk is tried first and then the virtual file system through a PhysFsStream. The
 * first success fixes the route: after a stream success disk is never tried, while after a disk
 * success the stream is still the fallback. The pool holds weak pointers, so it keeps nothing
 * alive; failures are remembered through failedfiles so the same path is not searched again.
 */
#include "resources/ResourcePool.hpp"

#include "base/Paths.hpp"
#include "base/Log.hpp"
#include "base/NovelSeam.hpp"
#include "base/Utf.hpp"
#include "registry/Services.hpp"
#include "resources/FailedFiles.hpp"
#include "resources/ImageDecode.hpp"
#include "resources/ImagePrefetch.hpp"
#include "resources/Limits.hpp"

#include <SFML/OpenGL.hpp>
#include <physfs.h>

#include <algorithm>
#include <filesystem>
#include <type_traits>

namespace crv {

namespace {

// A PNG picture goes straight from the decoder's buffer into the texture.
bool uploadPng(Texture& r, bool decoded, const DecodedImage& image, const std::string& why,
               const std::wstring& path) {
    if (!decoded) {
        OutputDebugStringN(L"ERROR. (ResourcePool) %s: the image cannot be decoded: %s \n", path.c_str(),
                           toWide(why).c_str());
        return false;
    }
    return UploadImage(r.texture, image);
}

// An image's size is read from its header before it is decoded: a small file may declare a huge one.
bool loadFromFile(Texture& r, const std::string& path) {
    // Both routes check the header first. A non-PNG goes to SFML with an empty IntRect, meaning
    // the whole image. A PNG is taken from the prefetch when it holds this disk path, waiting
    // while the worker decodes it, and is decoded here otherwise.
    const std::wstring wide = toWide(path);
    if (!ImageFileAllowed(path, wide))
        return false;
    if (!IsPngFile(path))
        return r.texture.loadFromFile(path, sf::IntRect());
    DecodedImage image;
    std::string why;
    const bool decoded = ImagePrefetch::Take(path, image) || DecodePngFile(path, image, why);
    return uploadPng(r, decoded, image, why, wide);
}
bool loadFromFile(Font& r, const std::string& path) {
    return r.font.loadFromFile(path);
}
bool loadFromStream(Texture& r) {
    // The stream route never asks the prefetch, whose keys are disk paths.
    if (!ImageHeaderAllowed(*r.stream, r.stream->path()))
        return false;
    if (!IsPngStream(*r.stream))
        return r.texture.loadFromStream(*r.stream, sf::IntRect());
    DecodedImage image;
    std::string why;
    const bool decoded = DecodePngStream(*r.stream, image, why);
    return uploadPng(r, decoded, image, why, r.stream->path());
}
bool loadFromStream(Font& r) {
    return r.font.loadFromStream(*r.stream);
}
// Every texture is drawn smoothed.
void finish(Texture& r) {
    r.texture.setSmooth(true);
    // The pixels are on the GPU now. Every open PhysFS file holds a descriptor of its own, so a
    // texture lets go of its file; a font cannot, it reads glyphs as they are needed.
    if (r.stream)
        r.stream->close();
}
void finish(Font&) {}

// Textures made or dropped here must be complete before the window's context uses them.
void flushGraphics() {
    // Skipped while no render window is set.
    if (Services::pRenderWindow)
        glFlush();
}

// The log line gets both the main parser's and the current parser's line.
int lineOf(bool mainParser) {
    return mainParser ? seam::mainLine() : seam::currentLine();
}

} // namespace

// The key is the last path component, so "a/bg.png" and "b/bg.png" share "bg.png": the second get
// returns the first file with a warning. An entry whose resource has expired is erased and the
// file loaded again.
template <typename R> bool ResourcePool<R>::get(std::shared_ptr<R>& out, const std::wstring& filepath) {
    ActivateRenderWindow();
    const std::wstring path = NormalisedPath(filepath);
    const auto slash = path.find_last_of(L'/');
    const std::wstring key = slash == std::wstring::npos ? path : path.substr(slash + 1);

    if (auto it = m_pool.find(key); it != m_pool.end()) {
        out = it->second.lock();
        if (out) {
            OutputDebugStringN(L"[ResourcePool::getExistingResource] filename:%s, refs:%i, pool_size:%i \n",
                               key.c_str(), static_cast<int>(out.use_count()),
                               static_cast<int>(m_pool.size()));
            if (out->path != path)
                // One key for two files: tell the author why the other image shows.
                OutputDebugStringN(
                    L"WARNING. (ResourcePool::getExistingResource) '%s' and '%s' share the pool "
                    L"key:%s. '%s' is used for both \n",
                    path.c_str(), out->path.c_str(), key.c_str(), out->path.c_str());
            return true;
        }
        OutputDebugStringN(
            L"WARNING. (ResourcePool::getExistingResource) filename:%s, refs:0. RELEASING. WILL "
            L"RELOAD. \n",
            key.c_str());
        out.reset();
        flushGraphics();
        m_pool.erase(it);
    }

    // A file that failed earlier in this read pass fails again without another search.
    const std::wstring failureKey = std::wstring(std::is_same_v<R, Font> ? L"font:" : L"image:") + path;
    if (const std::wstring* failed = failedfiles::find(failureKey)) {
        OutputDebugStringN(L"%s", failed->c_str());
        out.reset();
        return false;
    }
    out = std::make_shared<R>();
    bool fromFile = false;
    // Disk is tried unless the first success came from a stream.
    if (!(m_methodSet && m_fromStream)) {
        // The disk route must not reach what the virtual file system refuses (absolute paths, "..").
        // Only an existing file is tried: archive-only files would otherwise cost a failed open and
        // an error line from the graphics library on every load.
        std::error_code ignored;
        // NovelDiskPath refuses absolute paths, "..", and paths that lead out of the folder
        // through a link; such a path goes to the stream route, with a warning unless it is empty.
        if (const auto diskPath = NovelDiskPath(path))
            fromFile = std::filesystem::is_regular_file(*diskPath, ignored) && loadFromFile(*out, *diskPath);
        else if (!path.empty())
            OutputDebugStringN(
                L"WARNING. (ResourcePool::getNewResource) path leaves the novel's folder, not read "
                L"from disk. filepath:%s \n",
                filepath.c_str());
    }
    if (fromFile) {
        if (!m_methodSet) {
            OutputDebugStringN(L"\n[ResourcePool::getNewResource] LOAD METHOD SET: LOAD_FROM_FILE \n\n");
            m_methodSet = true;
            m_fromStream = false;
        }
    } else {
        auto stream = std::make_shared<PhysFsStream>(path);
        if (!stream->isOpen()) {
            std::wstring why =
                L"[ResourcePool::getNewResource] PHYSFS_openRead FAILED. filepath:" + path + L". err-msg:" +
                (PHYSFS_isInit() ? PhysFsLastError() : L"the virtual file system is not initialised") +
                L" \n";
            OutputDebugStringN(L"%s", why.c_str());
            // Remembered so the next get of this path fails at once with the same text.
            failedfiles::remember(failureKey, std::move(why));
            out.reset();
            flushGraphics();
            return false;
        }
        // Attached before loading: loadFromStream reads through r.stream, and a font keeps reading
        // glyphs from it afterwards.
        out->stream = stream;
        if (!loadFromStream(*out)) {
            std::wstring why =
                L"[ResourcePool::getNewResource] loadFromStream FAILED. filepath:" + path + L" \n";
            OutputDebugStringN(L"%s", why.c_str());
            failedfiles::remember(failureKey, std::move(why));
            out.reset();
            flushGraphics();
            return false;
        }
        if (!m_methodSet) {
            OutputDebugStringN(L"\n[ResourcePool::getNewResource] LOAD METHOD SET: LOAD_FROM_STREAM \n\n");
            m_methodSet = true;
            m_fromStream = true;
        }
    }

    // name is the key rel looks the entry up by; path is compared on later hits to spot a shared
    // key.
    out->name = key;
    out->path = path;
    finish(*out);
    flushGraphics();
    // Stores a weak reference; the caller's shared pointer is what keeps the resource alive.
    m_pool[key] = out;
    OutputDebugStringN(L"[ResourcePool::getNewResource] filename:%s, filepath:%s refs:%i, pool_size:%i, "
                       L"line(m:%i,c:%i) \n",
                       key.c_str(), filepath.c_str(), static_cast<int>(out.use_count()),
                       static_cast<int>(m_pool.size()), lineOf(true), lineOf(false));
    return true;
}

// The caller's pointer is reset before the lookup, so the logged count excludes it. The entry is
// erased when asked or when no owner is left: with two holders, rel(res, false) leaves one owner
// and the entry stays.
template <typename R> void ResourcePool<R>::rel(std::shared_ptr<R>& res, bool eraseFromPool) {
    ActivateRenderWindow();
    if (!res) {
        OutputDebugStringN(L"[ResourcePool::rel] image is nullptr \n");
        return;
    }
    const std::wstring name = res->name;
    res.reset();
    flushGraphics();
    auto it = m_pool.find(name);
    if (it == m_pool.end()) {
        OutputDebugStringN(L"[ResourcePool::rel] search texture not found. filename:%s \n", name.c_str());
        return;
    }
    OutputDebugStringN(L"[ResourcePool::rel] filename:%s refs:%i, pool_size:%i, eraseFromPool:%s \n",
                       name.c_str(), static_cast<int>(it->second.use_count()),
                       static_cast<int>(m_pool.size()), eraseFromPool ? L"true" : L"false");
    if (eraseFromPool || it->second.expired())
        m_pool.erase(it);
}

// Entries still owned elsewhere are only logged: their resources live on with their holders, and a
// later get loads a new copy, since the map is cleared regardless.
template <typename R> void ResourcePool<R>::releaseAllResources() {
    ActivateRenderWindow();
    for (const auto& [name, entry] : m_pool)
        if (const long owners = entry.use_count(); owners > 0)
            OutputDebugStringN(L"[releaseAllResources] WARNING. name:%s use_count:%i \n", name.c_str(),
                               static_cast<int>(owners));
    m_pool.clear();
    printPool();
    OutputDebugStringN(L"[releaseAllResources] COMPLETE \n\n");
}

template <typename R> void ResourcePool<R>::printPool() {
    if (m_pool.empty()) {
        OutputDebugStringN(L"[ResourcePool::printPool] pool empty \n");
        return;
    }
    for (const auto& [name, entry] : m_pool)
        OutputDebugStringN(L"[ResourcePool::printPool] pool contents. name:\"%s\" use_count:%i \n",
                           name.c_str(), static_cast<int>(entry.use_count()));
}

// The member definitions are only in this file, so these two instantiations are the only pools
// that link.
template class ResourcePool<Texture>;
template class ResourcePool<Font>;

// Created on first call and shared by every caller.
ResourcePool<Texture>& TexturePool() {
    static ResourcePool<Texture> pool;
    return pool;
}

ResourcePool<Font>& FontPool() {
    static ResourcePool<Font> pool;
    return pool;
}

} // namespace crv
