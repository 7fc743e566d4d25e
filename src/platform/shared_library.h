#pragma once

#include <memory>
#include <string>

// A shared library opened while the program runs, so that a library and all
// it depends on are loaded only when a feature that needs it is first used:
// a render loads neither the sound device's nor the MIDI ports' libraries,
// and their relocation no longer slows every start. The library stays
// mapped until the process ends (libraries with threads and exit handlers
// of their own, such as SDL and JACK, are not safe to unload).
class SharedLibrary {
public:
    // The library by its run-time name, e.g. "libSDL2-2.0.so.0"; nullptr
    // with the loader's reason in `error` when it cannot be loaded.
    static std::unique_ptr<SharedLibrary> Open(const char* name, std::string& error);
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Points `function` at the library's function `name`; false with the
    // reason in `error` (which keeps the first reason) when it is missing.
    template <typename Function>
    bool Bind(Function*& function, const char* name, std::string& error) const {
        function = reinterpret_cast<Function*>(Address(name, error));
        return function != nullptr;
    }

private:
    explicit SharedLibrary(void* handle) : handle_(handle) {}
    void* Address(const char* name, std::string& error) const;

    void* handle_;
};
