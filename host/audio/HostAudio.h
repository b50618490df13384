#pragma once

namespace pk_io {

// Asks the application frame's own audio host to close its stream before a measurement
// uses the interface, and to try to open it again afterwards. The frame's own audio stays
// switched off in this system, so there is no such host and both do nothing.
void closeHostAudio();
void retryHostAudio();

} // namespace pk_io
