/*
 * Compares and hashes protobuf messages of whatever type by walking their descriptors through
 * reflection, so a field added to the schema takes part without a change here. The equality walk
 * and the hash walk visit fields in the same descriptor order and recurse into nested messages,
 * list items and map entries. They must stay in step: whatever equality ignores, such as the sign
 * of a zero or the order of map entries, must not influence the hash. Both end with the unknown
 * fields, and no state outlives a call.
 */
#include "DocumentSchema/MessageEquality.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/unknown_field_set.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace quorvel {

namespace pb = google::protobuf;

namespace {

using Field = pb::FieldDescriptor;

// Serialized form keeps the order in which unknown fields were met, so the same ones in another
// order count as different.
std::string unknownBytes(const pb::Message& m) {
  std::string out;
  m.GetReflection()->GetUnknownFields(m).SerializeToString(&out);
  return out;
}

// `f` is used to read from both messages, so they must share a descriptor; messagesEqual checks
// that first. For a field without presence the getter gives the default when nothing was written,
// so an unwritten number equals a written 0.
bool singularEqual(const pb::Message& a, const pb::Message& b, const Field* f) {
  const auto* ra = a.GetReflection();
  const auto* rb = b.GetReflection();
  switch (f->cpp_type()) {
    case Field::CPPTYPE_INT32: return ra->GetInt32(a, f) == rb->GetInt32(b, f);
    case Field::CPPTYPE_INT64: return ra->GetInt64(a, f) == rb->GetInt64(b, f);
    case Field::CPPTYPE_UINT32: return ra->GetUInt32(a, f) == rb->GetUInt32(b, f);
    case Field::CPPTYPE_UINT64: return ra->GetUInt64(a, f) == rb->GetUInt64(b, f);
    case Field::CPPTYPE_DOUBLE: return ra->GetDouble(a, f) == rb->GetDouble(b, f);
    case Field::CPPTYPE_FLOAT: return ra->GetFloat(a, f) == rb->GetFloat(b, f);
    case Field::CPPTYPE_BOOL: return ra->GetBool(a, f) == rb->GetBool(b, f);
    // Read as a number, so values the enum has no name for are still told apart.
    case Field::CPPTYPE_ENUM: return ra->GetEnumValue(a, f) == rb->GetEnumValue(b, f);
    case Field::CPPTYPE_STRING: {
      std::string sa, sb;
      // The returned references may point into the scratch strings, and both are alive during the
      // comparison, so each side needs its own.
      return ra->GetStringReference(a, f, &sa) == rb->GetStringReference(b, f, &sb);
    }
    case Field::CPPTYPE_MESSAGE: return messagesEqual(ra->GetMessage(a, f), rb->GetMessage(b, f));
  }
  return false;
}

// Takes an index for each side: lists pass the same one twice, while maps pair entry `i` of `a`
// with whichever `j` of `b` is being tried.
bool elementEqual(const pb::Message& a, const pb::Message& b, const Field* f, int i, int j) {
  const auto* ra = a.GetReflection();
  const auto* rb = b.GetReflection();
  switch (f->cpp_type()) {
    case Field::CPPTYPE_INT32: return ra->GetRepeatedInt32(a, f, i) == rb->GetRepeatedInt32(b, f, j);
    case Field::CPPTYPE_INT64: return ra->GetRepeatedInt64(a, f, i) == rb->GetRepeatedInt64(b, f, j);
    case Field::CPPTYPE_UINT32: return ra->GetRepeatedUInt32(a, f, i) == rb->GetRepeatedUInt32(b, f, j);
    case Field::CPPTYPE_UINT64: return ra->GetRepeatedUInt64(a, f, i) == rb->GetRepeatedUInt64(b, f, j);
    case Field::CPPTYPE_DOUBLE: return ra->GetRepeatedDouble(a, f, i) == rb->GetRepeatedDouble(b, f, j);
    case Field::CPPTYPE_FLOAT: return ra->GetRepeatedFloat(a, f, i) == rb->GetRepeatedFloat(b, f, j);
    case Field::CPPTYPE_BOOL: return ra->GetRepeatedBool(a, f, i) == rb->GetRepeatedBool(b, f, j);
    case Field::CPPTYPE_ENUM: return ra->GetRepeatedEnumValue(a, f, i) == rb->GetRepeatedEnumValue(b, f, j);
    case Field::CPPTYPE_STRING: {
      std::string sa, sb;
      return ra->GetRepeatedStringReference(a, f, i, &sa) == rb->GetRepeatedStringReference(b, f, j, &sb);
    }
    case Field::CPPTYPE_MESSAGE:
      return messagesEqual(ra->GetRepeatedMessage(a, f, i), rb->GetRepeatedMessage(b, f, j));
  }
  return false;
}

bool repeatedEqual(const pb::Message& a, const pb::Message& b, const Field* f) {
  const int n = a.GetReflection()->FieldSize(a, f);
  // The map search below runs only from `a` to `b`, so without equal sizes a map would equal a
  // larger one that contains it.
  if (n != b.GetReflection()->FieldSize(b, f)) return false;
  if (!f->is_map()) {
    for (int i = 0; i < n; ++i) {
      if (!elementEqual(a, b, f, i, i)) return false;
    }
    return true;
  }
  // Map keys are unique, so every entry of `a` must have its equal somewhere in `b`.
  for (int i = 0; i < n; ++i) {
    bool found = false;
    // For entries {1:x, 2:y} against {2:y, 1:x}, i = 0 fails at j = 0 and succeeds at j = 1. The
    // work grows with the square of the size, and an entry holding NaN finds no equal, even in the
    // same message.
    for (int j = 0; j < n && !found; ++j) found = elementEqual(a, b, f, i, j);
    if (!found) return false;
  }
  return true;
}

// Running hash over the bytes fed so far. Each byte is mixed into the state before the next, so
// the order of feeding matters; the multiplication wraps at 64 bits.
class Hasher {
 public:
  void add(const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
      state_ ^= p[i];
      state_ *= 0x100000001b3ULL;
    }
  }
  template <class T>
  void addValue(T value) {
    // Feeds the raw bytes of the value, so the result depends on the width of T and the machine's
    // byte order.
    add(&value, sizeof value);
  }
  void addString(const std::string& s) {
    // The length goes first so that neighbouring strings keep their borders: "ab", "c" and "a",
    // "bc" feed different bytes.
    addValue<uint64_t>(s.size());
    add(s.data(), s.size());
  }
  uint64_t value() const { return state_; }

 private:
  uint64_t state_ = 0xcbf29ce484222325ULL;
};

// Declared ahead because the element and field functions below recurse into it for nested
// messages.
void hashMessage(Hasher& h, const pb::Message& m);

// Zero of either sign is not fed at all, so -0.0 and +0.0 (which compare equal) hash alike.
template <class F>
void addFloating(Hasher& h, F v) {
  // Both zeros feed the same single tag byte, since their own bytes differ in the sign bit.
  if (v == F(0)) {
    h.addValue<uint8_t>(0);
  } else if (v != v) {
    // Only NaN differs from itself. Its many bit patterns all become one tag byte.
    h.addValue<uint8_t>(1);
  } else {
    // Other floating values that compare equal have the same bytes, so these can be fed as they
    // are.
    h.addValue(v);
  }
}

void hashElement(Hasher& h, const pb::Message& m, const Field* f, int i) {
  const auto* r = m.GetReflection();
  switch (f->cpp_type()) {
    case Field::CPPTYPE_INT32: h.addValue(r->GetRepeatedInt32(m, f, i)); break;
    case Field::CPPTYPE_INT64: h.addValue(r->GetRepeatedInt64(m, f, i)); break;
    case Field::CPPTYPE_UINT32: h.addValue(r->GetRepeatedUInt32(m, f, i)); break;
    case Field::CPPTYPE_UINT64: h.addValue(r->GetRepeatedUInt64(m, f, i)); break;
    case Field::CPPTYPE_DOUBLE: addFloating(h, r->GetRepeatedDouble(m, f, i)); break;
    case Field::CPPTYPE_FLOAT: addFloating(h, r->GetRepeatedFloat(m, f, i)); break;
    case Field::CPPTYPE_BOOL: h.addValue(r->GetRepeatedBool(m, f, i)); break;
    case Field::CPPTYPE_ENUM: h.addValue(r->GetRepeatedEnumValue(m, f, i)); break;
    case Field::CPPTYPE_STRING: {
      std::string scratch;
      h.addString(r->GetRepeatedStringReference(m, f, i, &scratch));
      break;
    }
    case Field::CPPTYPE_MESSAGE: hashMessage(h, r->GetRepeatedMessage(m, f, i)); break;
  }
}

void hashSingular(Hasher& h, const pb::Message& m, const Field* f) {
  const auto* r = m.GetReflection();
  switch (f->cpp_type()) {
    case Field::CPPTYPE_INT32: h.addValue(r->GetInt32(m, f)); break;
    case Field::CPPTYPE_INT64: h.addValue(r->GetInt64(m, f)); break;
    case Field::CPPTYPE_UINT32: h.addValue(r->GetUInt32(m, f)); break;
    case Field::CPPTYPE_UINT64: h.addValue(r->GetUInt64(m, f)); break;
    case Field::CPPTYPE_DOUBLE: addFloating(h, r->GetDouble(m, f)); break;
    case Field::CPPTYPE_FLOAT: addFloating(h, r->GetFloat(m, f)); break;
    case Field::CPPTYPE_BOOL: h.addValue(r->GetBool(m, f)); break;
    case Field::CPPTYPE_ENUM: h.addValue(r->GetEnumValue(m, f)); break;
    case Field::CPPTYPE_STRING: {
      std::string scratch;
      h.addString(r->GetStringReference(m, f, &scratch));
      break;
    }
    case Field::CPPTYPE_MESSAGE: hashMessage(h, r->GetMessage(m, f)); break;
  }
}

void hashMessage(Hasher& h, const pb::Message& m) {
  const auto* d = m.GetDescriptor();
  const auto* r = m.GetReflection();
  for (int k = 0; k < d->field_count(); ++k) {
    const Field* f = d->field(k);
    if (f->is_repeated()) {
      const int n = r->FieldSize(m, f);
      // An empty list leaves no trace; equality likewise sees only that both sizes are 0.
      if (n == 0) continue;
      // The field number keeps equal values in different fields apart: 5 in field 1 feeds other
      // bytes than 5 in field 2.
      h.addValue(f->number());
      if (f->is_map()) {
        uint64_t sum = 0;  // order-independent
        for (int i = 0; i < n; ++i) {
          // Each entry gets a fresh hasher, so its hash does not depend on the entries before it.
          // The sum, wrapping at 64 bits, is then the same in whatever order the entries come.
          Hasher entry;
          hashElement(entry, m, f, i);
          sum += entry.value();
        }
        h.addValue(sum);
      } else {
        for (int i = 0; i < n; ++i) hashElement(h, m, f, i);
      }
      continue;
    }
    // Implicit scalars are fed whatever their value, so values that compare equal
    // (-0.0 and +0.0, a written and an unwritten zero) hash alike.
    if (f->has_presence() && !r->HasField(m, f)) continue;
    h.addValue(f->number());
    hashSingular(h, m, f);
  }
  h.addString(unknownBytes(m));
}

}  // namespace

bool messagesEqual(const pb::Message& a, const pb::Message& b) {
  const auto* d = a.GetDescriptor();
  // Descriptors are compared by address, so the same `f` is valid for both messages from here on.
  if (d != b.GetDescriptor()) return false;
  const auto* ra = a.GetReflection();
  const auto* rb = b.GetReflection();
  for (int k = 0; k < d->field_count(); ++k) {
    const Field* f = d->field(k);
    if (f->is_repeated()) {
      if (!repeatedEqual(a, b, f)) return false;
      continue;
    }
    if (f->has_presence()) {
      const bool ha = ra->HasField(a, f);
      // Presence counts by itself: an absent message field differs from one that is present but
      // empty. When both are absent there is no value to compare.
      if (ha != rb->HasField(b, f)) return false;
      if (!ha) continue;
    }
    if (!singularEqual(a, b, f)) return false;
  }
  return unknownBytes(a) == unknownBytes(b);
}

std::size_t messageHash(const pb::Message& message) {
  Hasher h;
  hashMessage(h, message);
  return static_cast<std::size_t>(h.value());
}

}  // namespace quorvel
