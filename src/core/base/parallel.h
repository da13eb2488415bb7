#pragma once

#include <functional>

namespace tessaloom {

// Runs Side on a thread of its own while this thread runs Main, and returns once both have
// ended. Without a thread to be had, Side runs after Main. An exception of Main is thrown
// rather than one of Side, so that work split in list order reports its first failure.
void RunBeside(const std::function<void()>& Side, const std::function<void()>& Main);

}  // namespace tessaloom
