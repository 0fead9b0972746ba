/*
 * Converts between OSC packets and OSCMessage values, using liblo for single messages and its own
 * parser for bundles. decodePacket checks the size and lets decodeInto walk nested bundles,
 * flattening their messages into one list in packet order; decodeMessage and convertArgument
 * handle each message. encodeMessage goes the other way for one message and does not build
 * bundles. Argument types without a counterpart become text on decoding, so they would be encoded
 * again as strings.
 */
#include "Control/OscCodec.h"

#include "Control/FloatText.h"

#include <lo/lo.h>
#include <lo/lo_lowlevel.h>

#include <cstring>
#include <memory>

namespace quorvel::OscCodec {
namespace {

OscError malformed(QString detail) { return OscError{OscError::Code::malformedPacket, std::move(detail)}; }

std::uint32_t readBigEndian32(const char* p) {
  // Unsigned bytes matter: where char is signed, a byte of 0x80 or more would be sign-extended and
  // spoil the upper bits. The bytes 00 00 01 02 give 258.
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return (std::uint32_t(u[0]) << 24) | (std::uint32_t(u[1]) << 16) | (std::uint32_t(u[2]) << 8) | std::uint32_t(u[3]);
}

// Frees the liblo message on every return path, including the early errors.
struct MessageDeleter {
  void operator()(lo_message m) const { lo_message_free(m); }
};
using MessagePtr = std::unique_ptr<std::remove_pointer_t<lo_message>, MessageDeleter>;

OSCArgument convertArgument(char type, lo_arg* arg) {
  switch (type) {
    case LO_INT32: return OSCArgument::int32(arg->i);
    case LO_FLOAT: return OSCArgument::float32(arg->f);
    case LO_STRING: return OSCArgument::string(QString::fromUtf8(&arg->s));
    case LO_TRUE: return OSCArgument::boolean(true);
    case LO_FALSE: return OSCArgument::boolean(false);
    case LO_BLOB: {
      auto blob = reinterpret_cast<lo_blob>(arg);
      return OSCArgument::blob(
          QByteArray(static_cast<const char*>(lo_blob_dataptr(blob)), int(lo_blob_datasize(blob))));
    }
    case LO_INFINITUM: return OSCArgument::impulse();
    case LO_NIL: return OSCArgument::null();
    // Other types arrive as their text.
    case LO_SYMBOL: return OSCArgument::string(QString::fromUtf8(&arg->S));
    case LO_INT64: return OSCArgument::string(QString::number(qlonglong(arg->h)));
    case LO_DOUBLE: return OSCArgument::string(doubleText(arg->d));
    case LO_CHAR: return OSCArgument::string(QString(QChar(uint(arg->c))));
    // The fraction is the raw 32-bit count, not decimal digits: half a second past second 10 reads
    // "10.2147483648".
    case LO_TIMETAG: return OSCArgument::string(QStringLiteral("%1.%2").arg(arg->t.sec).arg(arg->t.frac));
    case LO_MIDI:
      return OSCArgument::string(QStringLiteral("%1 %2 %3 %4")
                                     .arg(arg->m[0])
                                     .arg(arg->m[1])
                                     .arg(arg->m[2])
                                     .arg(arg->m[3]));
    // An unknown type still yields an argument, so those after it keep their positions.
    default: return OSCArgument::string(QString());
  }
}

tl::expected<OSCMessage, OscError> decodeMessage(const char* data, std::size_t size) {
  if (size < 4 || size % 4 != 0) return tl::unexpected(malformed(QStringLiteral("bad message length")));
  // The search is bounded by size, so an address without a terminator is rejected before anything
  // treats it as a C string.
  const void* nul = std::memchr(data, 0, size);
  if (!nul) return tl::unexpected(malformed(QStringLiteral("unterminated address")));
  const std::size_t addressLength = static_cast<const char*>(nul) - data;
  if (addressLength == 0 || data[0] != '/') return tl::unexpected(malformed(QStringLiteral("bad address")));
  QByteArray copy(data, int(size));  // liblo wants writable memory
  int result = 0;
  MessagePtr message(lo_message_deserialise(copy.data(), size, &result));
  if (!message || result != 0) return tl::unexpected(malformed(QStringLiteral("error %1").arg(result)));
  OSCMessage converted;
  converted.addressPattern = QString::fromUtf8(data, int(addressLength));
  const int count = lo_message_get_argc(message.get());
  const char* types = lo_message_get_types(message.get());
  lo_arg** argv = lo_message_get_argv(message.get());
  if (count > 0 && (!types || !argv)) return tl::unexpected(malformed(QStringLiteral("missing arguments")));
  converted.arguments.reserve(std::size_t(count));
  // liblo leaves the leading comma out of the types it returns, so types[i] belongs to argv[i].
  for (int i = 0; i < count; ++i) converted.arguments.push_back(convertArgument(types[i], argv[i]));
  return converted;
}

// Appends to out as it goes, so after an error out may hold the messages decoded before it;
// decodePacket then discards the whole list.
tl::expected<void, OscError> decodeInto(const char* data, std::size_t size, int depth, std::vector<OSCMessage>& out) {
  static constexpr char kBundleTag[] = "#bundle";  // with its NUL: 8 bytes
  // Comparing 8 bytes includes the NUL, so a longer word that starts with #bundle does not match.
  // Such data goes to decodeMessage, which rejects it for lacking a leading slash.
  if (size >= 8 && std::memcmp(data, kBundleTag, 8) == 0) {
    // The outermost bundle has depth 0, so at most kMaxBundleDepth levels are accepted, which
    // bounds the recursion.
    if (depth >= kMaxBundleDepth) return tl::unexpected(malformed(QStringLiteral("bundles nested too deep")));
    if (size < 16) return tl::unexpected(malformed(QStringLiteral("short bundle")));
    // A bundle of exactly 16 bytes has no elements and decodes successfully to no messages.
    std::size_t offset = 16;  // tag and time tag (ignored)
    while (offset < size) {
      if (size - offset < 4) return tl::unexpected(malformed(QStringLiteral("truncated bundle element")));
      const std::uint32_t length = readBigEndian32(data + offset);
      offset += 4;
      // offset does not exceed size here, so the subtraction cannot wrap. In a 32-byte bundle with
      // one 12-byte element, the length is read at 16, offset becomes 20, 12 bytes remain, and the
      // loop ends at 32.
      if (length == 0 || length % 4 != 0 || length > size - offset)
        return tl::unexpected(malformed(QStringLiteral("bad bundle element length")));
      auto nested = decodeInto(data + offset, length, depth + 1, out);
      if (!nested) return nested;
      offset += length;
    }
    return {};
  }
  // out is shared by all nesting levels, so the limit applies to the packet as a whole.
  if (out.size() >= kMaxMessagesPerPacket) return tl::unexpected(malformed(QStringLiteral("too many messages")));
  auto message = decodeMessage(data, size);
  if (!message) return tl::unexpected(message.error());
  out.push_back(std::move(*message));
  return {};
}

bool hasNul(const QByteArray& bytes) { return bytes.contains('\0'); }

}  // namespace

tl::expected<std::vector<OSCMessage>, OscError> decodePacket(const char* data, std::size_t size) {
  if (size > kMaxPacketSize) return tl::unexpected(OscError{OscError::Code::packetTooLarge, {}});
  if (!data || size == 0) return tl::unexpected(malformed(QStringLiteral("empty packet")));
  std::vector<OSCMessage> messages;
  auto result = decodeInto(data, size, 0, messages);
  if (!result) return tl::unexpected(result.error());
  return messages;
}

tl::expected<QByteArray, OscError> encodeMessage(const OSCMessage& message) {
  const QByteArray address = message.addressPattern.trimmed().toUtf8();
  if (address.isEmpty() || hasNul(address))
    return tl::unexpected(OscError{OscError::Code::invalidMessage, QStringLiteral("bad address")});
  MessagePtr lo(lo_message_new());
  for (const auto& argument : message.arguments) {
    int status = 0;
    // The case numbers follow the order of the alternatives in argument.value, and each case
    // dereferences the matching accessor. Reordering the alternatives means changing this switch
    // as well.
    switch (argument.value.index()) {
      case 0: status = lo_message_add_int32(lo.get(), *argument.asInt32()); break;
      case 1: status = lo_message_add_float(lo.get(), *argument.asFloat32()); break;
      case 2: {
        const QByteArray text = argument.asString()->toUtf8();
        // OSC strings end at their first NUL, so one inside the text would silently cut it short.
        if (hasNul(text))
          return tl::unexpected(OscError{OscError::Code::invalidMessage, QStringLiteral("NUL inside a string")});
        status = lo_message_add_string(lo.get(), text.constData());
        break;
      }
      case 3: status = *argument.asBool() ? lo_message_add_true(lo.get()) : lo_message_add_false(lo.get()); break;
      case 4: {
        const QByteArray& bytes = *argument.asBlob();
        lo_blob blob = lo_blob_new(int32_t(bytes.size()), bytes.constData());
        if (!blob) return tl::unexpected(OscError{OscError::Code::invalidMessage, QStringLiteral("blob")});
        status = lo_message_add_blob(lo.get(), blob);
        lo_blob_free(blob);  // the message keeps its own copy
        break;
      }
      case 5: status = lo_message_add_infinitum(lo.get()); break;
      default: status = lo_message_add_nil(lo.get()); break;
    }
    if (status != 0) return tl::unexpected(OscError{OscError::Code::invalidMessage, QStringLiteral("argument")});
  }
  // The length includes the address, type tags and padding: "/a" with one int32 takes 4 + 4 + 4 =
  // 12 bytes. Checking it before allocating also keeps the conversion to int within the packet
  // limit.
  const std::size_t length = lo_message_length(lo.get(), address.constData());
  if (length == 0 || length > kMaxPacketSize) return tl::unexpected(OscError{OscError::Code::packetTooLarge, {}});
  QByteArray bytes(int(length), Qt::Uninitialized);
  std::size_t written = 0;
  if (!lo_message_serialise(lo.get(), address.constData(), bytes.data(), &written) || written != length)
    return tl::unexpected(OscError{OscError::Code::invalidMessage, QStringLiteral("serialise")});
  return bytes;
}

}  // namespace quorvel::OscCodec
