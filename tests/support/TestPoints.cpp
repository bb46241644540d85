/*
 * Defines the program's test points for test programs. A handler set by TScopedTestPoints and held
 * under HandlerMutex receives every point. Without one, a point listed in QUILLORA_TEST_POINTS
 * with a stop- prefix stops the process, and TestChoice reports whether a name is listed.
 */
#include "support/TestPoints.h"

#include "platform/TestPoints.h"

#include <csignal>
#include <cstdlib>
#include <mutex>
#include <sstream>

namespace quillora {

namespace {

std::mutex HandlerMutex;
test::TTestPointHandler Handler;

// Reads and splits the comma-separated variable on every call, matching whole items exactly.
bool Listed(const std::string& word) {
    const char* words = std::getenv("QUILLORA_TEST_POINTS");
    if (words == nullptr) {
        return false;
    }
    std::istringstream list(words);
    std::string item;
    while (std::getline(list, item, ',')) {
        if (item == word) {
            return true;
        }
    }
    return false;
}

} // namespace

bool TestChoice(const char* name) {
    return Listed(name);
}

void TestPoint(const char* name, const std::string& subject) {
    // The handler is copied under the lock and called outside it, so a long-running handler does
    // not hold the mutex.
    test::TTestPointHandler handler;
    {
        const std::lock_guard lock(HandlerMutex);
        handler = Handler;
    }
    if (handler) {
        handler(name, subject);
    } else if (Listed(std::string("stop-") + name)) {
        ::raise(SIGSTOP);
    }
}

namespace test {

TScopedTestPoints::TScopedTestPoints(TTestPointHandler handler) {
    const std::lock_guard lock(HandlerMutex);
    Handler = std::move(handler);
}

TScopedTestPoints::~TScopedTestPoints() {
    const std::lock_guard lock(HandlerMutex);
    Handler = nullptr;
}

} // namespace test

} // namespace quillora
