// CMd5: RFC 1321 MD5, the four rounds written out so that the compiler can
// keep the state in registers.
#include "md5.h"

#include <cstring>

namespace {

// Callers pass shifts of 4 to 23 only, so both shifts stay below the 32-bit width.
inline DWORD Rotl(DWORD x, int n) { return (x << n) | (x >> (32 - n)); }

// Builds the word byte by byte, so the result is the same on any host byte order: bytes 01 02 03
// 04 give 0x04030201.
inline DWORD LoadLe(const BYTE* p) {
  return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) |
         (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[3]) << 24);
}

}  // namespace

// Picks y where a bit of x is 1 and z where it is 0, using one AND and two XORs: x = 1 gives z ^ y
// ^ z = y, and x = 0 gives z.
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
// One step adds the round function, the message word and the constant into `a`, rotates it and
// adds `b`. Callers rotate the roles by passing a, b, c, d in shifted order from one step to the
// next.
#define MD5_STEP(f, a, b, c, d, x, t, s) \
  (a) += f((b), (c), (d)) + (x) + (t);   \
  (a) = Rotl((a), (s)) + (b)
// G's two halves have no bits in common, so they can be added apart, which
// shortens the chain of dependent operations.
#define MD5_STEP_G(a, b, c, d, x, t, s) \
  (a) += ((c) & ~(d)) + (x) + (t);      \
  (a) += (b) & (d);                     \
  (a) = Rotl((a), (s)) + (b)

// Starts with no bytes counted and an empty buffer, holding the four fixed starting words of the
// digest state.
CMd5::CMd5() {
  std::memset(m_buffer, 0, sizeof(m_buffer));
  m_count[0] = m_count[1] = 0;
  m_state[0] = 0x67452301;
  m_state[1] = 0xefcdab89;
  m_state[2] = 0x98badcfe;
  m_state[3] = 0x10325476;
}

CMd5::~CMd5() {}

// Runs one 64-byte block: 16 little-endian words go through four rounds of 16 steps, and each
// round has its own function, word order and shifts.
void CMd5::Transform(const BYTE block[64]) {
  DWORD x[16];
  for (int i = 0; i < 16; ++i) x[i] = LoadLe(block + 4 * i);
  DWORD a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];

  MD5_STEP(MD5_F, a, b, c, d, x[0], 0xd76aa478, 7);
  MD5_STEP(MD5_F, d, a, b, c, x[1], 0xe8c7b756, 12);
  MD5_STEP(MD5_F, c, d, a, b, x[2], 0x242070db, 17);
  MD5_STEP(MD5_F, b, c, d, a, x[3], 0xc1bdceee, 22);
  MD5_STEP(MD5_F, a, b, c, d, x[4], 0xf57c0faf, 7);
  MD5_STEP(MD5_F, d, a, b, c, x[5], 0x4787c62a, 12);
  MD5_STEP(MD5_F, c, d, a, b, x[6], 0xa8304613, 17);
  MD5_STEP(MD5_F, b, c, d, a, x[7], 0xfd469501, 22);
  MD5_STEP(MD5_F, a, b, c, d, x[8], 0x698098d8, 7);
  MD5_STEP(MD5_F, d, a, b, c, x[9], 0x8b44f7af, 12);
  MD5_STEP(MD5_F, c, d, a, b, x[10], 0xffff5bb1, 17);
  MD5_STEP(MD5_F, b, c, d, a, x[11], 0x895cd7be, 22);
  MD5_STEP(MD5_F, a, b, c, d, x[12], 0x6b901122, 7);
  MD5_STEP(MD5_F, d, a, b, c, x[13], 0xfd987193, 12);
  MD5_STEP(MD5_F, c, d, a, b, x[14], 0xa679438e, 17);
  MD5_STEP(MD5_F, b, c, d, a, x[15], 0x49b40821, 22);

  // The G round takes the words in the order (1 + 5i) mod 16.
  MD5_STEP_G(a, b, c, d, x[1], 0xf61e2562, 5);
  MD5_STEP_G(d, a, b, c, x[6], 0xc040b340, 9);
  MD5_STEP_G(c, d, a, b, x[11], 0x265e5a51, 14);
  MD5_STEP_G(b, c, d, a, x[0], 0xe9b6c7aa, 20);
  MD5_STEP_G(a, b, c, d, x[5], 0xd62f105d, 5);
  MD5_STEP_G(d, a, b, c, x[10], 0x02441453, 9);
  MD5_STEP_G(c, d, a, b, x[15], 0xd8a1e681, 14);
  MD5_STEP_G(b, c, d, a, x[4], 0xe7d3fbc8, 20);
  MD5_STEP_G(a, b, c, d, x[9], 0x21e1cde6, 5);
  MD5_STEP_G(d, a, b, c, x[14], 0xc33707d6, 9);
  MD5_STEP_G(c, d, a, b, x[3], 0xf4d50d87, 14);
  MD5_STEP_G(b, c, d, a, x[8], 0x455a14ed, 20);
  MD5_STEP_G(a, b, c, d, x[13], 0xa9e3e905, 5);
  MD5_STEP_G(d, a, b, c, x[2], 0xfcefa3f8, 9);
  MD5_STEP_G(c, d, a, b, x[7], 0x676f02d9, 14);
  MD5_STEP_G(b, c, d, a, x[12], 0x8d2a4c8a, 20);

  // The H round takes the words in the order (5 + 3i) mod 16.
  MD5_STEP(MD5_H, a, b, c, d, x[5], 0xfffa3942, 4);
  MD5_STEP(MD5_H, d, a, b, c, x[8], 0x8771f681, 11);
  MD5_STEP(MD5_H, c, d, a, b, x[11], 0x6d9d6122, 16);
  MD5_STEP(MD5_H, b, c, d, a, x[14], 0xfde5380c, 23);
  MD5_STEP(MD5_H, a, b, c, d, x[1], 0xa4beea44, 4);
  MD5_STEP(MD5_H, d, a, b, c, x[4], 0x4bdecfa9, 11);
  MD5_STEP(MD5_H, c, d, a, b, x[7], 0xf6bb4b60, 16);
  MD5_STEP(MD5_H, b, c, d, a, x[10], 0xbebfbc70, 23);
  MD5_STEP(MD5_H, a, b, c, d, x[13], 0x289b7ec6, 4);
  MD5_STEP(MD5_H, d, a, b, c, x[0], 0xeaa127fa, 11);
  MD5_STEP(MD5_H, c, d, a, b, x[3], 0xd4ef3085, 16);
  MD5_STEP(MD5_H, b, c, d, a, x[6], 0x04881d05, 23);
  MD5_STEP(MD5_H, a, b, c, d, x[9], 0xd9d4d039, 4);
  MD5_STEP(MD5_H, d, a, b, c, x[12], 0xe6db99e5, 11);
  MD5_STEP(MD5_H, c, d, a, b, x[15], 0x1fa27cf8, 16);
  MD5_STEP(MD5_H, b, c, d, a, x[2], 0xc4ac5665, 23);

  MD5_STEP(MD5_I, a, b, c, d, x[0], 0xf4292244, 6);
  MD5_STEP(MD5_I, d, a, b, c, x[7], 0x432aff97, 10);
  MD5_STEP(MD5_I, c, d, a, b, x[14], 0xab9423a7, 15);
  MD5_STEP(MD5_I, b, c, d, a, x[5], 0xfc93a039, 21);
  MD5_STEP(MD5_I, a, b, c, d, x[12], 0x655b59c3, 6);
  MD5_STEP(MD5_I, d, a, b, c, x[3], 0x8f0ccc92, 10);
  MD5_STEP(MD5_I, c, d, a, b, x[10], 0xffeff47d, 15);
  MD5_STEP(MD5_I, b, c, d, a, x[1], 0x85845dd1, 21);
  MD5_STEP(MD5_I, a, b, c, d, x[8], 0x6fa87e4f, 6);
  MD5_STEP(MD5_I, d, a, b, c, x[15], 0xfe2ce6e0, 10);
  MD5_STEP(MD5_I, c, d, a, b, x[6], 0xa3014314, 15);
  MD5_STEP(MD5_I, b, c, d, a, x[13], 0x4e0811a1, 21);
  MD5_STEP(MD5_I, a, b, c, d, x[4], 0xf7537e82, 6);
  MD5_STEP(MD5_I, d, a, b, c, x[11], 0xbd3af235, 10);
  MD5_STEP(MD5_I, c, d, a, b, x[2], 0x2ad7d2bb, 15);
  MD5_STEP(MD5_I, b, c, d, a, x[9], 0xeb86d391, 21);

  // The block's result is added to the state, not stored over it. Storing it instead would make a
  // different digest.
  m_state[0] += a;
  m_state[1] += b;
  m_state[2] += c;
  m_state[3] += d;
}

// `index` is the number of bytes already waiting in the buffer, taken from the bit count. After 70
// bytes the count is 560 bits and index = 70 & 63 = 6.
void CMd5::Update(const BYTE* input, UINT count) {
  UINT index = (m_count[0] >> 3) & 0x3F;
  const DWORD bits = static_cast<DWORD>(count) << 3;
  m_count[0] += bits;
  // When the low word wraps, the carry goes into the high word.
  if (m_count[0] < bits) ++m_count[1];
  // These are the count's top three bits, which the `<< 3` above pushed out of 32 bits.
  m_count[1] += static_cast<DWORD>(count) >> 29;

  const UINT room = 64 - index;
  UINT i = 0;
  // When the input can fill the buffer, the buffer is completed and run first. Whole blocks are
  // then run straight from the input. With index 6 and count 200: 58 bytes fill the buffer, blocks
  // run at 58 and 122, i ends at 186, and 14 bytes stay buffered, since 206 = 3·64 + 14.
  if (count >= room) {
    std::memcpy(m_buffer + index, input, room);
    Transform(m_buffer);
    for (i = room; i + 63 < count; i += 64) Transform(input + i);
    index = 0;
  }
  std::memcpy(m_buffer + index, input + i, count - i);
}

// The length is captured before padding, because the padding's own Update calls raise m_count.
CString CMd5::FinalHex() {
  BYTE length[8];
  for (int i = 0; i < 4; ++i) {
    length[i] = static_cast<BYTE>(m_count[0] >> (8 * i));
    length[4 + i] = static_cast<BYTE>(m_count[1] >> (8 * i));
  }
  // The padding is 0x80 followed by zeros.
  static const BYTE kPadding[64] = {0x80};
  const UINT index = (m_count[0] >> 3) & 0x3F;
  // Padding brings the byte count to 56 mod 64: index 10 adds 46 bytes, and index 56 adds 64. The
  // 8 length bytes then end exactly on a block.
  Update(kPadding, index < 56 ? 56 - index : 120 - index);
  Update(length, 8);

  CString text;
  text.Preallocate(32);
  // The state's bytes are emitted in little-endian order, two lower-case digits each: 0x0a gives
  // "0a" and 0 gives "00".
  for (int i = 0; i < 16; ++i) {
    const UINT nByte = (m_state[i / 4] >> (8 * (i % 4))) & 0xFF;
    CString digits;
    if (nByte == 0) {
      digits = TEXT("00");
    } else if (nByte < 16) {
      digits.Format(TEXT("0%x"), nByte);
    } else {
      digits.Format(TEXT("%x"), nByte);
    }
    text += digits;
  }
  return text;
}
