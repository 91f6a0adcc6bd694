// The parts of the OS layer that are the same on every platform.
#include "engine/core/os_shared.h"

namespace bramble::os {

namespace detail {

namespace {

// Defaults that never block: tests and command-line tools answer No and
// Cancel to every question.
AppHooks WithDefaults(AppHooks hooks) {
    // Each hook left empty is filled with its default, so callers such as AskYesNo can call a hook
    // without checking it first; a hook the caller did set is kept as given.
    if (!hooks.processMessages) hooks.processMessages = [] {};
    if (!hooks.askYesNo)
        hooks.askYesNo = [](const std::string&, const std::string&) { return Answer::No; };
    if (!hooks.askRetryCancel)
        hooks.askRetryCancel = [](const std::string&, const std::string&) { return Answer::Cancel; };
    return hooks;
}

}  // namespace

// Holds the process's drive provider. It stays empty until SetDriveProvider copies one in, and
// while it is empty the drive functions use the system calls.
std::optional<DriveProvider>& Provider() {
    static std::optional<DriveProvider> provider;
    return provider;
}

AppHooks& Hooks() {
    // Built on first use with every default filled in, so the hooks can be called before
    // SetAppHooks has run.
    static AppHooks hooks = WithDefaults({});
    return hooks;
}

// Replaces the whole set, not only the hooks that were given: a hook left empty in the argument
// goes back to its default.
void ResetHooks(const AppHooks& hooks) { Hooks() = WithDefaults(hooks); }

// Yields one code point for each well-formed sequence and one kNoCharacter for each lead byte that
// starts no valid sequence; for example "A" followed by C3 A9 gives 0x41, 0xE9.
std::vector<uint32_t> DecodeUtf8(const std::string& text) {
    std::vector<uint32_t> out;
    // The output never has more entries than the text has bytes, so this reserve is an upper
    // bound.
    out.reserve(text.size());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        int follow = 0;
        uint32_t cp = 0, least = 0;
        // A lead byte 110xxxxx starts two bytes, 1110xxxx three and 11110xxx four. A stray
        // continuation byte (10xxxxxx) and bytes from 0xF8 up leave follow at 0, so they are
        // rejected at once.
        if ((b & 0xE0) == 0xC0) follow = 1, cp = b & 0x1F, least = 0x80;
        else if ((b & 0xF0) == 0xE0) follow = 2, cp = b & 0x0F, least = 0x800;
        else if ((b & 0xF8) == 0xF0) follow = 3, cp = b & 0x07, least = 0x10000;
        bool ok = follow > 0;
        for (int k = 1; ok && k <= follow; ++k) {
            // A sequence cut short by the end of the text fails.
            if (i + static_cast<size_t>(k) >= n) {
                ok = false;
                break;
            }
            const auto c = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            if ((c & 0xC0) != 0x80) ok = false;
            else cp = cp << 6 | (c & 0x3F);
        }
        // Rejects overlong forms (C0 80 decodes to 0, below least 0x80), values past 0x10FFFF, and
        // the surrogate range, which UTF-8 may not carry.
        if (ok && (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (!ok) {
            // One mark for the lead byte; what follows is looked at afresh.
            out.push_back(kNoCharacter);
            ++i;
            continue;
        }
        out.push_back(cp);
        // For example, E2 82 AC gives cp = 2, then 2<<6|2 = 0x82, then 0x82<<6|0x2C = 0x20AC, and
        // i moves on by 3.
        i += static_cast<size_t>(follow) + 1;
    }
    return out;
}

}  // namespace detail

File::~File() { Close(); }

// The moved-from File is left with handle -1, so its destructor's Close does nothing.
File::File(File&& other) noexcept : handle_(other.handle_), sizeAtOpen_(other.sizeAtOpen_) {
    other.handle_ = -1;
    other.sizeAtOpen_ = -1;
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        // Closes the handle this object held before taking over the other's. The self-check keeps
        // a self-move from closing the very handle it would keep.
        Close();
        handle_ = other.handle_;
        sizeAtOpen_ = other.sizeAtOpen_;
        other.handle_ = -1;
        other.sizeAtOpen_ = -1;
    }
    return *this;
}

// The provider is copied, so the caller's object need not outlive this call. A null pointer
// removes the provider and brings back the system calls.
void SetDriveProvider(const DriveProvider* provider) {
    if (provider)
        detail::Provider() = *provider;
    else
        detail::Provider().reset();
}

void SetAppHooks(const AppHooks& hooks) { detail::ResetHooks(hooks); }
const AppHooks& GetAppHooks() { return detail::Hooks(); }

// Goes through the current hook. The default hook answers No without showing anything.
Answer AskYesNo(const std::string& text, const std::string& caption) {
    return detail::Hooks().askYesNo(text, caption);
}

Answer AskRetryCancel(const std::string& text, const std::string& caption) {
    return detail::Hooks().askRetryCancel(text, caption);
}

}  // namespace bramble::os
