// run_identity.h: what made a capture, for its manifest: the program's
// version, the digest of the show's data, the GL driver's renderer and
// version strings.
//
// Called by the capture commands and by verify after the show has started
// (the GL context is current), on the main thread.
#pragma once

#include "capture/capture_manifest.h"

#include <string>

namespace capture {

// Fills the identity fields of `manifest` (not its options or frames) for a
// run on `dataPath`. False with `error` when the data cannot be read.
bool recordRunIdentity(const std::string& dataPath, Manifest& manifest, std::string& error);

} // namespace capture
