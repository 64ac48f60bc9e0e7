#pragma once

// The firmware image built into the program: Intel HEX record lines without terminators, in
// the order they are sent. A build configured with -DTORQUELL_FIRMWARE_HEX=path carries the
// records of that file; the default build carries none (a null table and a count of 0).
extern const char* const* const g_firmwareImage;
extern const int g_firmwareRecordCount;
