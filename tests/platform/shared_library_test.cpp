/*
 * Loads the C library by name and binds strlen to a function pointer, then checks that a missing
 * library gives null, a missing function gives false, and both name what was missing in the error
 * text.
 */
#include "platform/shared_library.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace {

TEST(SharedLibrary, BindsAFunctionThatThenWorks) {
    std::string error;
    const auto libc = SharedLibrary::Open("libc.so.6", error);
    ASSERT_NE(libc, nullptr) << error;
    std::size_t (*length)(const char*) = nullptr;
    ASSERT_TRUE(libc->Bind(length, "strlen", error)) << error;
    EXPECT_EQ(length("Sorvel"), 6u);
    EXPECT_TRUE(error.empty());
}

TEST(SharedLibrary, MissingLibraryOrFunctionIsSaidInWords) {
    std::string error;
    EXPECT_EQ(SharedLibrary::Open("libsorvel-no-such-library.so.0", error), nullptr);
    EXPECT_NE(error.find("libsorvel-no-such-library.so.0"), std::string::npos) << error;

    // Emptied so that the text found below can only come from the failed Bind.
    error.clear();
    const auto libc = SharedLibrary::Open("libc.so.6", error);
    ASSERT_NE(libc, nullptr) << error;
    void (*missing)() = nullptr;
    EXPECT_FALSE(libc->Bind(missing, "sorvel_no_such_function", error));
    EXPECT_EQ(missing, nullptr);
    EXPECT_NE(error.find("sorvel_no_such_function"), std::string::npos) << error;
}

}  // namespace
