#pragma once
// The bandwidth limit every download of the process shares (the game archive, its chunks, the
// self-update package): a token bucket the client's body callback waits on. Changeable at any time.
#include <chrono>
#include <cstdint>
#include <functional>

namespace korva::http {

// Bytes per second for all downloads together; 0 switches the limit off. Takes effect at the next
// body piece of every running download (within a tenth of a second of a wait).
void set_download_rate_limit(std::uint64_t bytes_per_second);
[[nodiscard]] std::uint64_t download_rate_limit();

// Takes `bytes` from the bucket, waiting while it is in debt; `stopped` is asked between short
// sleeps and ends the wait early. Without a limit it returns at once.
void take_download_bytes(std::uint64_t bytes, const std::function<bool()>& stopped);

}  // namespace korva::http
