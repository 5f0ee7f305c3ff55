// SPDX-License-Identifier: BSD-2-Clause
// The chunks of a RIFF file, walked as its bytes arrive: the 12-byte file
// header, then chunks of an id, a little-endian size and a body padded to an
// even length. The sizes are taken as written; a chunk may end with the input.
#ifndef RO3DIZOREV_MEDIA_RIFF_CHUNKS_H
#define RO3DIZOREV_MEDIA_RIFF_CHUNKS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace media {

// A chunk body that reaches to the end of the input, whatever its size says.
constexpr uint64_t riff_open_ended = UINT64_MAX;

// Whether the head begins a RIFF file (of the form given, where not null).
inline bool is_riff_file(const std::vector<uint8_t>& head, const char* form = nullptr)
{
    return head.size() >= 12 && std::equal(head.begin(), head.begin() + 4, "RIFF") &&
           (!form || std::equal(head.begin() + 8, head.begin() + 12, form));
}

// Handler: a struct with
//   uint64_t chunk_begin(const std::string& id, uint32_t size)  -> the body's length to walk
//   void chunk_body(const uint8_t* bytes, size_t size, uint64_t input_offset)
//   void chunk_end()
template <typename Handler>
struct riff_chunk_walker {
    explicit riff_chunk_walker(Handler& handler) : handler_(handler) {}

    void feed(const uint8_t* b, size_t n, uint64_t input_offset)
    {
        while (n > 0) {
            size_t k = 0;
            switch (state_) {
            case state::file_header:
            case state::chunk_header: {
                const size_t want = state_ == state::file_header ? 12 : 8;
                k = std::min(n, want - header_.size());
                header_.append(reinterpret_cast<const char*>(b), k);
                if (header_.size() == want) {
                    if (state_ == state::chunk_header)
                        begin_chunk();
                    else
                        state_ = state::chunk_header;
                    header_.clear();
                }
                break;
            }
            case state::body:
                k = static_cast<size_t>(std::min<uint64_t>(n, body_left_));
                handler_.chunk_body(b, k, input_offset);
                if (body_left_ != riff_open_ended)
                    body_left_ -= k;
                if (body_left_ == 0)
                    end_chunk();
                break;
            case state::pad:
                k = 1;
                state_ = state::chunk_header;
                break;
            }
            b += k;
            n -= k;
            input_offset += k;
        }
    }

    void finish()
    {
        if (state_ == state::body)
            handler_.chunk_end();
        state_ = state::chunk_header;
    }

private:
    enum class state { file_header, chunk_header, body, pad };

    void begin_chunk()
    {
        const uint8_t* s = reinterpret_cast<const uint8_t*>(header_.data()) + 4;
        const uint32_t size = static_cast<uint32_t>(s[0]) | (static_cast<uint32_t>(s[1]) << 8) |
                              (static_cast<uint32_t>(s[2]) << 16) | (static_cast<uint32_t>(s[3]) << 24);
        odd_ = (size & 1u) != 0;
        body_left_ = handler_.chunk_begin(header_.substr(0, 4), size);
        state_ = state::body;
        if (body_left_ == 0)
            end_chunk();
    }

    void end_chunk()
    {
        handler_.chunk_end();
        state_ = odd_ ? state::pad : state::chunk_header;
    }

    Handler& handler_;
    state state_ = state::file_header;
    std::string header_;
    uint64_t body_left_ = 0;
    bool odd_ = false;
};

}  // namespace media

#endif
