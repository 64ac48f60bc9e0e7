#pragma once

#include <QString>

// The devices whose board was left with a partial image: a download to it was broken off after
// the chip had gone into its loader. Kept in the profile (section "Partial Images"), one entry
// per device as the tool opens it (a stable /dev/serial/by-id name when the port has one), so
// that the desktop tool and every torquell-cli command see it, also after a restart. A
// completed download to the device takes the mark away. Safe from any thread.
namespace PartialImages {

inline constexpr const char* kSection = "Partial Images";

// Whether the board on `device` holds a partial image.
bool Held(const QString& device);
// Sets or clears the mark of `device`.
void Mark(const QString& device, bool partial);

// Why Start is refused on a marked device, and what to do; portLabel as the user knows the port.
QString StartRefusedText(const QString& portLabel);

} // namespace PartialImages
