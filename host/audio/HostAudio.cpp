/*
 * Both hooks are empty, so calling them has no effect.
 */
#include "host/audio/HostAudio.h"

namespace pk_io {

void closeHostAudio() {}

void retryHostAudio() {}

} // namespace pk_io
