// The steps quillora-cli runs on each picture, made from their option's
// value; a malformed value raises TUsageError naming the option.
#pragma once

#include "cli/CliCommands.h"

#include <span>
#include <string>
#include <string_view>

namespace quillora {

TCliStep InfoStep();
TCliStep CaptionStep(const std::string& option, const std::string& value);
TCliStep ResizeStep(const std::string& option, const std::string& value);
TCliStep WidthStep(const std::string& option, const std::string& value);
TCliStep HeightStep(const std::string& option, const std::string& value);
TCliStep ViewStep(const std::string& option, const std::string& value);
TCliStep FilterStep(const std::string& value);
TCliStep RotateStep(const std::string& value);
TCliStep SharpenStep(const std::string& value);
TCliStep FrameStep(const std::string& option, const std::string& value);
TCliStep CropStep(const std::string& option, const std::string& value);
TCliStep QualityStep(const std::string& option, const std::string& value);
TCliStep TargetSizeStep(const std::string& option, const std::string& value);

// The resize filters' names, in the order of their numbers.
std::span<const std::string_view> FilterNames();
// Whether the argument after --sharpen is its strength: it reads as a number
// (nan and inf included, so that they are refused rather than taken for an
// input file).
bool IsStrength(const std::string& text);

} // namespace quillora
