/*
 * Converts between OSC packets and OSCMessage values. Decoding is done by hand: decodePacket
 * checks the size, decodeInto walks nested bundles, decodeMessage reads the address and type tags,
 * and readArgument takes one value per tag through an ArgumentReader that moves along the bytes.
 * Encoding instead builds a liblo message and lets the library write it. Both directions report
 * failure as an OSCError, and a packet with one bad part yields no messages at all.
 */
#include "Control/OSCCodec.h"

#include "Control/FloatText.h"

#include <lo/lo.h>
#include <lo/lo_lowlevel.h>

#include <QStringList>

#include <array>
#include <cctype>
#include <cstring>
#include <memory>

namespace quorvel::OSCCodec {
namespace {

OSCError malformed(QString detail) { return OSCError{OSCError::Code::malformedPacket, std::move(detail)}; }

// Reads the bytes as unsigned, since a signed char of 0x80 or more would spread its sign into the
// upper bits. The bytes 0 0 1 4 give 260. The caller must make sure that four bytes are there.
std::uint32_t readBigEndian32(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return (std::uint32_t(u[0]) << 24) | (std::uint32_t(u[1]) << 16) | (std::uint32_t(u[2]) << 8) | std::uint32_t(u[3]);
}

// Seconds with the shortest decimal fraction that lies within one unit (2^-32 s) of the stored
// one, so that both rounding and truncating writers read back as written: 1.5 s -> "1.5".
QString timeTagText(std::uint32_t seconds, std::uint32_t fraction) {
  using Wide = unsigned __int128;
  // 128 bits are needed because a 32-bit fraction times 10^10 can exceed what 64 bits hold.
  const Wide unit = Wide(1) << 32;
  Wide scale = 1;
  for (int digits = 1; digits <= 10; ++digits) {
    scale *= 10;
    const Wide scaled = Wide(fraction) * scale;
    // Rounds to the nearest decimal with this many digits. For half a second the fraction is 2^31:
    // with one digit, `scaled` is 10 * 2^31 and `decimal` becomes 5, which converts back without a
    // remainder.
    const Wide decimal = (scaled + unit / 2) / unit;
    const Wide back = decimal * unit;
    const Wide distance = back > scaled ? back - scaled : scaled - back;
    // Both sides carry the factor `scale`, so this asks whether the decimal is a full unit or more
    // away from the stored fraction. If so, another digit is tried; the tenth is accepted in any
    // case, so the loop always returns.
    if (distance >= scale && digits < 10) continue;
    std::uint64_t whole = seconds;
    std::uint64_t part = std::uint64_t(decimal);
    if (part == std::uint64_t(scale)) {  // rounded up to the next second
      ++whole;
      part = 0;
    }
    // The padding restores leading zeros lost in the number: 5 with two digits must read "05", or
    // 0.05 s would turn into 0.5 s.
    QString text = QString::number(part).rightJustified(digits, QLatin1Char('0'));
    while (text.size() > 1 && text.endsWith(QLatin1Char('0'))) text.chop(1);
    return QString::number(whole) + QLatin1Char('.') + text;
  }
  return {};
}

// Lets a unique_ptr free the liblo message, which matters for the many early error returns in
// encodeMessage.
struct MessageDeleter {
  void operator()(lo_message m) const { lo_message_free(m); }
};
using MessagePtr = std::unique_ptr<std::remove_pointer_t<lo_message>, MessageDeleter>;

// Reads the arguments of one message from its bytes: every value is copied out of the packet
// (nothing is read through a pointer into it, so alignment never matters), and every length is
// checked against what is left.
class ArgumentReader {
 public:
  // Borrows the bytes without copying them, so the packet must outlive the reader. After each
  // successful read offset_ is at most size_; the length checks subtract the two and rely on that.
  // After an error the reader must not be used further.
  ArgumentReader(const char* data, std::size_t size) : data_(data), size_(size) {}

  std::size_t offset() const { return offset_; }
  void seek(std::size_t offset) { offset_ = offset; }

  // Reads a string that ends in NUL and is padded to a multiple of four bytes. `what` serves only
  // for the error text.
  tl::expected<QByteArray, OSCError> paddedString(const char* what) {
    const void* nul = offset_ < size_ ? std::memchr(data_ + offset_, 0, size_ - offset_) : nullptr;
    if (!nul) return tl::unexpected(malformed(QStringLiteral("%1 is not terminated").arg(QLatin1String(what))));
    const std::size_t length = static_cast<const char*>(nul) - (data_ + offset_);
    QByteArray text(data_ + offset_, qsizetype(length));
    // Counts the NUL and rounds up: length 3 moves on by 4, while length 4 moves on by 8, because
    // the NUL needs a new group of four.
    offset_ += (length + 4) & ~std::size_t(3);
    if (offset_ > size_) return tl::unexpected(malformed(QStringLiteral("%1 runs past the end").arg(QLatin1String(what))));
    return text;
  }

  template <std::size_t N>
  tl::expected<std::array<unsigned char, N>, OSCError> bytes(char type) {
    // Compares with what is left instead of adding N to the offset, so the check cannot overflow.
    if (size_ - offset_ < N) return tl::unexpected(truncated(type));
    std::array<unsigned char, N> out{};
    std::memcpy(out.data(), data_ + offset_, N);
    offset_ += N;
    return out;
  }

  tl::expected<std::uint32_t, OSCError> u32(char type) {
    auto b = bytes<4>(type);
    if (!b) return tl::unexpected(b.error());
    return (std::uint32_t((*b)[0]) << 24) | (std::uint32_t((*b)[1]) << 16) | (std::uint32_t((*b)[2]) << 8) |
           std::uint32_t((*b)[3]);
  }

  tl::expected<std::uint64_t, OSCError> u64(char type) {
    // The high word comes first in the packet, so the order of these two reads matters.
    auto high = u32(type);
    if (!high) return tl::unexpected(high.error());
    auto low = u32(type);
    if (!low) return tl::unexpected(low.error());
    return (std::uint64_t(*high) << 32) | *low;
  }

  tl::expected<QByteArray, OSCError> blob() {
    auto length = u32('b');
    if (!length) return tl::unexpected(length.error());
    // A blob has no NUL, so a length that is already a multiple of four gets no padding: 5 takes 8
    // bytes and 8 takes 8.
    const std::size_t padded = (std::size_t(*length) + 3) & ~std::size_t(3);
    // The plain length is tested first because, with a 32-bit size_t, rounding up a length such as
    // 0xFFFFFFFF would wrap to 0 and pass the second test.
    if (*length > size_ || padded > size_ - offset_) return tl::unexpected(truncated('b'));
    QByteArray out(data_ + offset_, qsizetype(*length));
    offset_ += padded;
    return out;
  }

  static OSCError truncated(char type) {
    return malformed(QStringLiteral("argument of type '%1' runs past the end").arg(QLatin1Char(type)));
  }

 private:
  const char* data_;
  std::size_t size_;
  std::size_t offset_ = 0;
};

// Copies the bits with memcpy, since reading an integer through a pointer to another type is
// undefined behaviour.
template <class T>
T bitCast(std::uint32_t bits) {
  static_assert(sizeof(T) == 4);
  T value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

double doubleFromBits(std::uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

QString fourBytesText(const std::array<unsigned char, 4>& b) {
  return QStringLiteral("%1 %2 %3 %4").arg(b[0]).arg(b[1]).arg(b[2]).arg(b[3]);
}

// The text form of an argument, for types without an argument kind of their own and for the
// elements of arrays.
QString argumentText(const OSCArgument& argument) {
  // Differs from OSCArgument::description(): strings have no quotes, blobs read "<5 bytes>" and
  // null reads "nil".
  if (const auto* i = argument.asInt32()) return QString::number(*i);
  if (const auto* f = argument.asFloat32()) return floatText(*f);
  if (const auto* s = argument.asString()) return *s;
  if (const auto* b = argument.asBool()) return *b ? QStringLiteral("true") : QStringLiteral("false");
  if (const auto* blob = argument.asBlob()) return QStringLiteral("<%1 bytes>").arg(blob->size());
  if (std::holds_alternative<OSCArgument::Impulse>(argument.value)) return QStringLiteral("impulse");
  return QStringLiteral("nil");
}

// One argument of `type`; arrays ("[" … "]", nested) come back as one string argument holding
// their elements' texts, "[1 2.5 text]".
tl::expected<OSCArgument, OSCError> readArgument(ArgumentReader& reader, const QByteArray& types, qsizetype& index,
                                                 int depth) {
  // Steps past the tag before its data is read, so `index` moves on by at least one per call. The
  // caller must make sure that `index` is within `types`.
  const char type = types[index++];
  switch (type) {
    case 'i': {
      auto v = reader.u32(type);
      if (!v) return tl::unexpected(v.error());
      return OSCArgument::int32(std::int32_t(*v));
    }
    case 'f': {
      auto v = reader.u32(type);
      if (!v) return tl::unexpected(v.error());
      return OSCArgument::float32(bitCast<float>(*v));
    }
    case 's':
    case 'S': {
      auto v = reader.paddedString("a string argument");
      if (!v) return tl::unexpected(v.error());
      return OSCArgument::string(QString::fromUtf8(*v));
    }
    case 'b': {
      auto v = reader.blob();
      if (!v) return tl::unexpected(v.error());
      return OSCArgument::blob(*v);
    }
    // These four types are complete in their tag and take no bytes from the argument data, so the
    // reader stays where it is.
    case 'T': return OSCArgument::boolean(true);
    case 'F': return OSCArgument::boolean(false);
    case 'I': return OSCArgument::impulse();
    case 'N': return OSCArgument::null();
    // Other types arrive as their text.
    case 'h': {
      auto v = reader.u64(type);
      if (!v) return tl::unexpected(v.error());
      return OSCArgument::string(QString::number(qlonglong(std::int64_t(*v))));
    }
    case 'd': {
      auto v = reader.u64(type);
      if (!v) return tl::unexpected(v.error());
      return OSCArgument::string(doubleText(doubleFromBits(*v)));
    }
    case 't': {
      auto sec = reader.u32(type);
      if (!sec) return tl::unexpected(sec.error());
      auto frac = reader.u32(type);
      if (!frac) return tl::unexpected(frac.error());
      return OSCArgument::string(timeTagText(*sec, *frac));
    }
    case 'c': {
      auto v = reader.u32(type);
      if (!v) return tl::unexpected(v.error());
      // The character travels in the lowest byte of a 32-bit word; the upper three bytes are
      // ignored.
      return OSCArgument::string(QString(QChar(uint(*v & 0xFF))));
    }
    case 'm':
    case 'r': {
      auto v = reader.bytes<4>(type);
      if (!v) return tl::unexpected(v.error());
      // The four bytes are given as decimal numbers, such as "0 144 60 127".
      return OSCArgument::string(fourBytesText(*v));
    }
    case '[': {
      // Each "[" adds a level of recursion, so the depth is limited to keep a packet full of
      // brackets from using up the stack.
      if (depth >= kMaxBundleDepth) return tl::unexpected(malformed(QStringLiteral("arrays nested too deep")));
      QStringList elements;
      // A nested array consumes its own "]", so the one that ends this loop belongs to this array.
      // The tags "[i[f]]" with 1 and 2.5 give the string "[1 [2.5]]"; an empty array gives "[]".
      while (index < types.size() && types[index] != ']') {
        auto element = readArgument(reader, types, index, depth + 1);
        if (!element) return element;
        elements << argumentText(*element);
      }
      if (index >= types.size()) return tl::unexpected(malformed(QStringLiteral("array is not closed")));
      ++index;  // the "]"
      return OSCArgument::string(QLatin1Char('[') + elements.join(QLatin1Char(' ')) + QLatin1Char(']'));
    }
    // The loop above takes the "]" of each open array, so one that arrives here has no partner.
    case ']': return tl::unexpected(malformed(QStringLiteral("array closed without being opened")));
    default:
      // An unprintable tag is shown as hexadecimal, for example "\x07", so that the error text
      // stays readable.
      return tl::unexpected(malformed(QStringLiteral("unknown argument type '%1'").arg(
          std::isprint(static_cast<unsigned char>(type)) ? QString(QLatin1Char(type))
                                                          : QStringLiteral("\\x%1").arg(uint(static_cast<unsigned char>(type)), 2, 16, QLatin1Char('0')))));
  }
}

tl::expected<OSCMessage, OSCError> decodeMessage(const char* data, std::size_t size) {
  // The smallest message is "/" with its NUL and two padding bytes. As the parts are padded to
  // four bytes, a valid message has a length that is a multiple of four.
  if (size < 4 || size % 4 != 0) return tl::unexpected(malformed(QStringLiteral("length is not a multiple of 4")));
  ArgumentReader reader(data, size);
  auto address = reader.paddedString("the address");
  if (!address) return tl::unexpected(address.error());
  if (address->isEmpty() || address->front() != '/')
    return tl::unexpected(malformed(QStringLiteral("the address does not start with \"/\"")));
  OSCMessage converted;
  converted.addressPattern = QString::fromUtf8(*address);
  // An address that fills the whole message is accepted, which allows for senders that leave out
  // the type tags when there are no arguments.
  if (reader.offset() >= size) return converted;  // no type tags: no arguments
  auto types = reader.paddedString("the type tags");
  if (!types) return tl::unexpected(types.error());
  if (types->isEmpty() || types->front() != ',')
    return tl::unexpected(malformed(QStringLiteral("the type tags do not start with \",\"")));
  // Starts after the comma. The index is passed by reference because an array uses up several tags
  // in one call.
  qsizetype index = 1;
  while (index < types->size()) {
    auto argument = readArgument(reader, *types, index, 0);
    if (!argument) return tl::unexpected(argument.error());
    converted.arguments.push_back(std::move(*argument));
  }
  return converted;
}

// Appends the messages to `out` in packet order, calling itself for each bundle element, which may
// be a message or another bundle. On an error the messages found so far remain in `out`;
// decodePacket then discards them.
tl::expected<void, OSCError> decodeInto(const char* data, std::size_t size, int depth, std::vector<OSCMessage>& out) {
  static constexpr char kBundleTag[] = "#bundle";  // with its NUL: 8 bytes
  // The size test comes first so that memcmp stays within the data. Comparing the NUL too means
  // that only the exact tag counts as a bundle.
  if (size >= 8 && std::memcmp(data, kBundleTag, 8) == 0) {
    if (depth >= kMaxBundleDepth) return tl::unexpected(malformed(QStringLiteral("bundles nested too deep")));
    // A bundle of exactly 16 bytes passes: it has no elements, so the loop does not run and the
    // result is a success without messages.
    if (size < 16) return tl::unexpected(malformed(QStringLiteral("short bundle")));
    std::size_t offset = 16;  // tag and time tag (ignored)
    while (offset < size) {
      if (size - offset < 4) return tl::unexpected(malformed(QStringLiteral("truncated bundle element")));
      const std::uint32_t length = readBigEndian32(data + offset);
      offset += 4;
      // A zero length is refused because it could hold no message. Comparing with the rest of this
      // bundle keeps an element from reaching into whatever follows its parent.
      if (length == 0 || length % 4 != 0 || length > size - offset)
        return tl::unexpected(malformed(QStringLiteral("bad bundle element length")));
      auto nested = decodeInto(data + offset, length, depth + 1, out);
      if (!nested) return nested;
      offset += length;
    }
    return {};
  }
  // All levels share `out`, so the limit counts the messages of the whole packet and not those of
  // one bundle.
  if (out.size() >= kMaxMessagesPerPacket) return tl::unexpected(malformed(QStringLiteral("too many messages")));
  auto message = decodeMessage(data, size);
  if (!message) return tl::unexpected(message.error());
  out.push_back(std::move(*message));
  return {};
}

bool hasNul(const QByteArray& bytes) { return bytes.contains('\0'); }

}  // namespace

// Checks the limit first, so an oversized packet is reported as too large before any byte of it is
// read.
tl::expected<std::vector<OSCMessage>, OSCError> decodePacket(const char* data, std::size_t size) {
  if (size > kMaxPacketSize) return tl::unexpected(OSCError{OSCError::Code::packetTooLarge, {}});
  if (!data || size == 0) return tl::unexpected(malformed(QStringLiteral("empty packet")));
  std::vector<OSCMessage> messages;
  auto result = decodeInto(data, size, 0, messages);
  if (!result) return tl::unexpected(result.error());
  return messages;
}

// Writes one message, never a bundle. The address is trimmed first, so blanks around it do not
// reach the wire and an address of blanks counts as empty.
tl::expected<QByteArray, OSCError> encodeMessage(const OSCMessage& message) {
  const QByteArray address = message.addressPattern.trimmed().toUtf8();
  // liblo takes the address as a C string, which a NUL inside would cut short; the string
  // arguments below are refused for the same reason.
  if (address.isEmpty() || hasNul(address))
    return tl::unexpected(OSCError{OSCError::Code::invalidMessage, QStringLiteral("bad address")});
  MessagePtr lo(lo_message_new());
  for (const auto& argument : message.arguments) {
    int status = 0;
    switch (argument.value.index()) {
      // The cases follow the order of OSCArgument::Value, so each accessor matches its index and
      // its pointer is not null.
      case 0: status = lo_message_add_int32(lo.get(), *argument.asInt32()); break;
      case 1: status = lo_message_add_float(lo.get(), *argument.asFloat32()); break;
      case 2: {
        const QByteArray text = argument.asString()->toUtf8();
        if (hasNul(text))
          return tl::unexpected(OSCError{OSCError::Code::invalidMessage, QStringLiteral("NUL inside a string")});
        status = lo_message_add_string(lo.get(), text.constData());
        break;
      }
      case 3: status = *argument.asBool() ? lo_message_add_true(lo.get()) : lo_message_add_false(lo.get()); break;
      case 4: {
        const QByteArray& bytes = *argument.asBlob();
        lo_blob blob = lo_blob_new(int32_t(bytes.size()), bytes.constData());
        if (!blob) return tl::unexpected(OSCError{OSCError::Code::invalidMessage, QStringLiteral("blob")});
        status = lo_message_add_blob(lo.get(), blob);
        lo_blob_free(blob);  // the message keeps its own copy
        break;
      }
      // "Infinitum" is liblo's name for the tag "I", which readArgument reads back as an impulse.
      case 5: status = lo_message_add_infinitum(lo.get()); break;
      default: status = lo_message_add_nil(lo.get()); break;
    }
    // The first argument that liblo refuses ends the encoding, so a message never goes out with
    // arguments missing.
    if (status != 0) return tl::unexpected(OSCError{OSCError::Code::invalidMessage, QStringLiteral("argument")});
  }
  // Covers the address, type tags, arguments and their padding, so it is both the buffer size and
  // the figure to hold against the packet limit.
  const std::size_t length = lo_message_length(lo.get(), address.constData());
  if (length == 0 || length > kMaxPacketSize) return tl::unexpected(OSCError{OSCError::Code::packetTooLarge, {}});
  QByteArray bytes(int(length), Qt::Uninitialized);
  std::size_t written = 0;
  // The buffer starts uninitialised, so the written count must equal its length; otherwise
  // leftover memory could end up in the packet.
  if (!lo_message_serialise(lo.get(), address.constData(), bytes.data(), &written) || written != length)
    return tl::unexpected(OSCError{OSCError::Code::invalidMessage, QStringLiteral("serialise")});
  return bytes;
}

}  // namespace quorvel::OSCCodec
