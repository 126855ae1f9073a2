// buffer_count.h: the size of the database engine's buffer pool, as the
// command line gives it (--buffers N of korvel, korvel catalogue and
// korvel-db), and the one check of such a count, so that every program
// takes and refuses the same values with the same words.
//
// The count is a number of 512-byte index blocks.  It changes only how
// often index blocks are read and written, never what the files hold: the
// engine writes the same bytes with any pool.  Between write-outs a block
// changed in the pool is covered by the engine's rollback journal, so a
// larger pool widens nothing a crash could lose.
#pragma once
#include <cstdint>
#include <string>

// The pool when no --buffers is given: 4096 blocks, two megabytes (see
// docs/performance.md for the figures it was chosen from).
constexpr int16_t buffer_count_default = 4096;
// The counts accepted: the engine needs 4 to work with, and counts its
// buffers in 16 bits.
constexpr int32_t buffer_count_least = 4;
constexpr int32_t buffer_count_most = 32767;

// Reads a --buffers value: true with the count, or false with the reason
// ("--buffers wants a number of 4 to 32767 buffers, not 'x'").
bool buffer_count_parse(const std::string& text, int16_t& count, std::string& error);

// The count given on korvel's command line (buffer_count_default unless
// set).
int16_t buffer_count();
void buffer_count_set(int16_t count);
