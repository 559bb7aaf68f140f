#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "fetch/capped_fetch.h"
#include "http/http_message.h"
#include "install/console_program.h"
#include "manifest/parse_manifest.h"

namespace zanli::runner {

// "12.0" for 12, "1.5" for 1.5: a JSON number that always reads as a float.
std::string format_float64(double value);

// The check answer for a console of this width; "size_mb" is 1 when the manifest names no size.
// A release without a program for the width is answered as not available.
std::string format_check_answer(const LenientManifest& manifest,
                                ProgramWidth width = running_program_width());

// The most a program download may write: the manifest's size plus 1 MiB of slack, 64 MiB when
// the manifest names no size.
std::uint64_t download_limit_bytes(const LenientManifest& manifest);
using zanli::redirect_options;

// Both serve the console they run on; tests name another width.
HttpResponse answer_ota_check(ProgramWidth width = running_program_width());
HttpResponse answer_ota_apply(ProgramWidth width = running_program_width());

}  // namespace zanli::runner
