// The 36-byte header that frames a compressed or encrypted document file.
//
//   offset  field            (each field unsigned 32-bit little-endian)
//    0      magic            the eight bytes "!QVRQVR!"
//    8      header size      36 when written; not checked when read
//   12      compressed       1: the payload is (or holds) a gzip stream
//   16      encrypted        1: the payload is enciphered
//   20      stored size      the gzip stream's length (compressed forms)
//   24      first-save size  compressed only: the gzip length; compressed
//                            and encrypted: the document's uncompressed
//                            length; encrypted only: 0. Never read back.
//   28      encrypted size   the enciphered payload's length, whole blocks
//   32      plain size       how much of the deciphered payload is meant
//
// The payload follows at offset 36 and ends the file. A file that does not
// begin with the magic is an ordinary XML file.
#ifndef ZARAZOD_SRC_XML_QVXML_HEADER_H_
#define ZARAZOD_SRC_XML_QVXML_HEADER_H_

#include <windows.h>

#include <cstddef>

namespace qvlib {

constexpr size_t kQVXmlMagicSize = 8;
constexpr size_t kQVXmlHeaderSize = 36;
extern const BYTE kQVXmlMagic[kQVXmlMagicSize];

struct QVXmlFileHeader {
  BYTE magic[kQVXmlMagicSize];
  DWORD headerSize;
  DWORD compressed;
  DWORD encrypted;
  DWORD storedSize;
  DWORD firstSaveSize;
  DWORD encryptedSize;
  DWORD plainSize;
};
static_assert(sizeof(QVXmlFileHeader) == kQVXmlHeaderSize,
              "the header is read and written as 36 bytes");
static_assert(offsetof(QVXmlFileHeader, headerSize) == 8 &&
                  offsetof(QVXmlFileHeader, compressed) == 12 &&
                  offsetof(QVXmlFileHeader, encrypted) == 16 &&
                  offsetof(QVXmlFileHeader, storedSize) == 20 &&
                  offsetof(QVXmlFileHeader, firstSaveSize) == 24 &&
                  offsetof(QVXmlFileHeader, encryptedSize) == 28 &&
                  offsetof(QVXmlFileHeader, plainSize) == 32,
              "field offsets of the file format");

// The magic, header size 36, both flags and every size 0.
QVXmlFileHeader QVXmlEmptyHeader();

// Whether `bytes` (at least kQVXmlMagicSize of them) begin with the magic.
bool QVXmlHasMagic(const BYTE* bytes);

// Byte order is fixed by the format, whatever the machine's.
void QVXmlEncodeHeader(const QVXmlFileHeader& header,
                       BYTE out[kQVXmlHeaderSize]);
QVXmlFileHeader QVXmlDecodeHeader(const BYTE in[kQVXmlHeaderSize]);

}  // namespace qvlib

#endif  // ZARAZOD_SRC_XML_QVXML_HEADER_H_
