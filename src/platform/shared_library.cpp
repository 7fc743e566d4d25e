#include "platform/shared_library.h"

#include <dlfcn.h>

std::unique_ptr<SharedLibrary> SharedLibrary::Open(const char* name, std::string& error) {
    // Every symbol is bound now, so that no lazy binding happens later on a
    // library's own threads (an audio callback) and a broken library fails here.
    void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr) {
        const char* why = dlerror();
        error = why != nullptr ? why : std::string(name) + " could not be loaded";
        return nullptr;
    }
    return std::unique_ptr<SharedLibrary>(new SharedLibrary(handle));
}

// With RTLD_NODELETE this only drops the reference; the code stays mapped.
SharedLibrary::~SharedLibrary() {
    dlclose(handle_);
}

void* SharedLibrary::Address(const char* name, std::string& error) const {
    dlerror();
    void* address = dlsym(handle_, name);
    if (address == nullptr && error.empty()) {
        const char* why = dlerror();
        error = why != nullptr ? why : std::string(name) + " is missing";
    }
    return address;
}
