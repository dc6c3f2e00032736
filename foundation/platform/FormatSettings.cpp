/*
 * Keeps one process-wide number format, read by reference and replaced whole.
 */
#include "foundation/platform/FormatSettings.h"

namespace {
TFormatSettings gSettings;
}

const TFormatSettings& FormatSettings() { return gSettings; }

void SetFormatSettings(const TFormatSettings& settings) { gSettings = settings; }
