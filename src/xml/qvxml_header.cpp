/*
 * Converts the frame header between its struct and the 36 bytes stored in a file, going byte by
 * byte. Encoding and decoding mirror each other and check no values; testing for the magic is a
 * separate step.
 */
#include "xml/qvxml_header.h"

#include <cstring>

namespace qvlib {
namespace {

// Lowest byte first: 0x12345678 is stored as 78 56 34 12.
void PutLe32(BYTE* p, DWORD v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
  p[2] = static_cast<BYTE>(v >> 16);
  p[3] = static_cast<BYTE>(v >> 24);
}

// Each byte is widened to DWORD before shifting; as a plain int, a top byte of 0x80 or more would
// be shifted into the sign bit.
DWORD GetLe32(const BYTE* p) {
  return DWORD{p[0]} | DWORD{p[1]} << 8 | DWORD{p[2]} << 16 |
         DWORD{p[3]} << 24;
}

}  // namespace

const BYTE kQVXmlMagic[kQVXmlMagicSize] = {'!', 'Q', 'V', 'R',
                                           'Q', 'V', 'R', '!'};

QVXmlFileHeader QVXmlEmptyHeader() {
  QVXmlFileHeader header{};
  std::memcpy(header.magic, kQVXmlMagic, kQVXmlMagicSize);
  header.headerSize = kQVXmlHeaderSize;
  return header;
}

bool QVXmlHasMagic(const BYTE* bytes) {
  return std::memcmp(bytes, kQVXmlMagic, kQVXmlMagicSize) == 0;
}

void QVXmlEncodeHeader(const QVXmlFileHeader& header,
                       BYTE out[kQVXmlHeaderSize]) {
  std::memcpy(out, header.magic, kQVXmlMagicSize);
  // The array order is the file order: index 0 lands at offset 8, index 6 at 32, ending at 36.
  const DWORD fields[] = {header.headerSize,    header.compressed,
                          header.encrypted,     header.storedSize,
                          header.firstSaveSize, header.encryptedSize,
                          header.plainSize};
  for (size_t i = 0; i < sizeof(fields) / sizeof(fields[0]); ++i) {
    PutLe32(out + kQVXmlMagicSize + 4 * i, fields[i]);
  }
}

QVXmlFileHeader QVXmlDecodeHeader(const BYTE in[kQVXmlHeaderSize]) {
  QVXmlFileHeader header{};
  std::memcpy(header.magic, in, kQVXmlMagicSize);
  const BYTE* p = in + kQVXmlMagicSize;
  header.headerSize = GetLe32(p);
  header.compressed = GetLe32(p + 4);
  header.encrypted = GetLe32(p + 8);
  header.storedSize = GetLe32(p + 12);
  header.firstSaveSize = GetLe32(p + 16);
  header.encryptedSize = GetLe32(p + 20);
  header.plainSize = GetLe32(p + 24);
  return header;
}

}  // namespace qvlib
