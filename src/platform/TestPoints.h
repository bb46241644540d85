// Points where tests of whole processes step in: choices that take a path
// the machine at hand would not take (a named temporary, the copy for file
// systems without links), and places where a test may stop the process or
// change a file under it. Shipped programs get the inert definitions of
// TestPoints.cpp, which are weak: test programs link their own in their place,
// so that no release build carries a way to steer it from outside.
#pragma once

#include <string>

namespace quillora {

// Whether the test asks for the named choice.
bool TestChoice(const char* name);

// Reached at the named point; subject names what the point works on.
void TestPoint(const char* name, const std::string& subject);

} // namespace quillora
