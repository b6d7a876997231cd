/*
 * Reads and writes a binary component stream: a signature, then for each component its class name,
 * its name, a list of properties closed by a null tag, and a list of child components. TReader
 * peeks and reads one-byte value tags, walks dotted property paths, fills collections in place and
 * records component references as fixups that are resolved only after the whole tree is read.
 * Components are marked loading and reading, and Loaded runs on each only once every fixup has
 * succeeded; on failure the flags are cleared and any child created during the read is deleted.
 * TWriter writes the same layout, choosing the smallest integer tag and leaving out default or
 * empty values. The resource helpers put a header before the stream and patch its size field once
 * the component has been written.
 */
#include "runtime/ComponentStream.h"

#include <algorithm>
#include <cstring>

#include "platform/gdi/TextEncoding.h"

namespace {

// Every stream starts with these four bytes; ReadSignature rejects anything else with
// SInvalidImage.
constexpr char kSignature[4] = {'T', 'P', 'F', '0'};
// A tag byte at or above this is a prefix, not a value type, and its low four bits carry the flags
// below.
constexpr uint8_t kPrefixMarker = 0xF0;
// Prefix flag: an integer child position follows the prefix byte.
constexpr uint8_t kFlagChildPos = 0x02;
// Prefix flag: the child is looked up on the root by name instead of being created.
constexpr uint8_t kFlagInherited = 0x01;
// Collections within collections and components within components: deeper than any real
// stream goes, shallow enough that hostile data cannot exhaust the call stack.
constexpr int kMaxNesting = 64;

// Written into every resource header; ReadResHeader checks the type but not the flags.
constexpr uint16_t kResourceType = 10;
constexpr uint16_t kResourceFlags = 0x1030;
// The header is read in one piece of at most this many bytes, so a name must end within it.
constexpr Integer kResHeaderReadSize = 79;
// With the three leading bytes and the terminating zero, a 63-character name ends at byte 67,
// inside the 79 bytes ReadResHeader reads.
constexpr size_t kMaxResNameLength = 63;

// Both never return, so the switch defaults below can end without returning a value.
[[noreturn]] void PropValueError() { throw EReadError(SInvalidPropertyValue); }
[[noreturn]] void ReadError() { throw EReadError(SReadError); }

// Identifiers are compared without regard to case by uppercasing both sides.
bool SameIdent(std::string_view a, std::string_view b) { return AnsiUpperCase(a) == AnsiUpperCase(b); }

// UTF-16 code units to our 8-bit text (UTF-8); unpaired surrogates become U+FFFD.
std::string Utf16ToText(const std::vector<uint16_t>& units) {
  constexpr char32_t kReplacement = 0xFFFD;
  std::string text;
  for (size_t i = 0; i < units.size(); ++i) {
    char32_t unit = units[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      // Combines a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      AppendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      // A high surrogate with no low one after it, or a low surrogate on its own.
      AppendUtf8(text, kReplacement);
    } else {
      AppendUtf8(text, unit);
    }
  }
  return text;
}

// Also true for an empty string, which WriteString then writes as a short svString.
bool IsAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
}

// The name under which the reading error of a property names its object.
std::string ObjectName(TPersistent* instance) {
  // Unnamed components and objects that are not components fall back to their class name.
  if (auto* component = dynamic_cast<TComponent*>(instance))
    if (!component->Name().empty()) return component->Name();
  return instance->ClassName();
}

// Used when a read fails, so that no component is left flagged as reading or loading.
void ClearReadingState(const std::vector<TComponent*>& components) {
  for (TComponent* component : components) {
    component->SetReading(false);
    component->SetLoading(false);
  }
}

// Returns the first entry with a matching value, so if several names share a value the first one
// is written.
const TIdentMapEntry* FindIdent(const TTypeInfo& type, int64_t value) {
  for (const TIdentMapEntry& entry : type.Idents)
    if (entry.Value == value) return &entry;
  return nullptr;
}

}  // namespace

// Counts how deep collections and child components are nested while they are read.
class TReader::TDepthGuard {
 public:
  // The nesting level past kMaxNesting throws SInvalidImage. The counter is restored first because
  // the destructor does not run when a constructor throws.
  explicit TDepthGuard(TReader& reader) : FReader(reader) {
    if (++FReader.FDepth > kMaxNesting) {
      --FReader.FDepth;
      throw EReadError(SInvalidImage);
    }
  }
  ~TDepthGuard() { --FReader.FDepth; }
  TDepthGuard(const TDepthGuard&) = delete;
  TDepthGuard& operator=(const TDepthGuard&) = delete;

 private:
  TReader& FReader;
};

// ---- TReader: primitives ----

void TReader::ReadBytes(void* Buffer, Integer Count) {
  // A short read is an error: any read that returns fewer than Count bytes throws SReadError.
  if (FStream.Read(Buffer, Count) != Count) ReadError();
}

template <class T>
T TReader::ReadLittleEndian() {
  uint8_t bytes[sizeof(T)];
  ReadBytes(bytes, sizeof(T));
  std::make_unsigned_t<T> value = 0;
  // Builds the value from the last byte down, so the first byte ends up lowest: bytes 34 12 give
  // 0x1234. Shifting in the unsigned type never touches a sign bit; the final cast restores the
  // sign.
  for (size_t i = sizeof(T); i-- > 0;) value = static_cast<std::make_unsigned_t<T>>((value << 8) | bytes[i]);
  return static_cast<T>(value);
}

TValueType TReader::ReadValue() { return static_cast<TValueType>(ReadLittleEndian<uint8_t>()); }

// Peeks by reading the tag and seeking back one byte, so the stream must be able to seek
// backwards.
TValueType TReader::NextValue() {
  TValueType value = ReadValue();
  FStream.Seek(-1, soFromCurrent);
  return value;
}

// The svNull tag stays in the stream for ReadListEnd to consume.
bool TReader::EndOfList() { return NextValue() == svNull; }

void TReader::ReadListBegin() {
  if (ReadValue() != svList) PropValueError();
}

void TReader::ReadListEnd() {
  if (ReadValue() != svNull) PropValueError();
}

std::string TReader::ReadStr() {
  // A short string has a single length byte, so it holds at most 255 bytes.
  uint8_t length = ReadLittleEndian<uint8_t>();
  std::string text(length, '\0');
  ReadBytes(text.data(), length);
  return text;
}

uint32_t TReader::ReadLength() { return ReadLittleEndian<uint32_t>(); }

std::vector<uint8_t> TReader::ReadBlock(uint32_t Size) {
  // The length comes from the data: never allocate more than the stream still holds.
  if (Size > FStream.Size() - FStream.Position()) ReadError();
  std::vector<uint8_t> block(Size);
  ReadBytes(block.data(), static_cast<Integer>(Size));
  return block;
}

// The tag picks the width and the value is sign-extended to 64 bits; any other tag, such as a
// float or a string, is a property value error.
int64_t TReader::ReadInt64() {
  switch (ReadValue()) {
    case svInt8: return ReadLittleEndian<int8_t>();
    case svInt16: return ReadLittleEndian<int16_t>();
    case svInt32: return ReadLittleEndian<int32_t>();
    case svInt64: return ReadLittleEndian<int64_t>();
    default: PropValueError();
  }
}

Integer TReader::ReadInteger() {
  // Peeks at the tag and rejects svInt64 before consuming it, so a 64-bit value is never silently
  // narrowed to Integer.
  if (NextValue() == svInt64) PropValueError();
  return static_cast<Integer>(ReadInt64());
}

bool TReader::ReadBoolean() {
  switch (ReadValue()) {
    case svFalse: return false;
    case svTrue: return true;
    default: PropValueError();
  }
}

long double TReader::ReadFloat() {
  // Peeks so that the default case can hand the untouched tag to ReadInt64, which takes integer
  // tags and rejects any other.
  switch (NextValue()) {
    case svExtended: {
      ReadValue();
      // The stored form is the x87 80-bit format, which long double is on this platform.
      static_assert(sizeof(long double) >= 10);
      uint8_t bytes[10];
      ReadBytes(bytes, sizeof bytes);
      long double value = 0;
      // Copies the ten stored bytes into a zeroed long double.
      std::memcpy(&value, bytes, sizeof bytes);
      return value;
    }
    case svSingle: {
      ReadValue();
      uint32_t bits = ReadLittleEndian<uint32_t>();
      float value;
      std::memcpy(&value, &bits, sizeof value);
      return value;
    }
    case svDate: {
      ReadValue();
      uint64_t bits = ReadLittleEndian<uint64_t>();
      double value;
      std::memcpy(&value, &bits, sizeof value);
      return value;
    }
    case svCurrency:
      ReadValue();
      // Currency is an integer scaled by 10000: a stored 12345 reads as 1.2345.
      return static_cast<long double>(ReadLittleEndian<int64_t>()) / 10000;
    default:
      return static_cast<long double>(ReadInt64());
  }
}

std::string TReader::ReadString() {
  // svString has a one-byte length; svLString and svUTF8String have a four-byte length, and their
  // bytes are returned unchanged.
  switch (ReadValue()) {
    case svString: return ReadStr();
    case svLString:
    case svUTF8String: {
      std::vector<uint8_t> bytes = ReadBlock(ReadLength());
      return std::string(bytes.begin(), bytes.end());
    }
    case svWString: {
      uint32_t count = ReadLength();
      // Bounds the number of units by the bytes still in the stream before anything is allocated.
      if (count > (FStream.Size() - FStream.Position()) / 2) ReadError();
      std::vector<uint8_t> bytes = ReadBlock(count * 2);
      std::vector<uint16_t> units(count);
      // Each unit takes two bytes, low byte first.
      for (uint32_t i = 0; i < count; ++i) units[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
      return Utf16ToText(units);
    }
    default: PropValueError();
  }
}

std::string TReader::ReadIdent() {
  // The four reserved words are stored as their own tags and come back with the spelling
  // WriteIdent matches when it turns them into those tags.
  switch (ReadValue()) {
    case svIdent: return ReadStr();
    case svFalse: return "False";
    case svTrue: return "True";
    case svNil: return "nil";
    case svNull: return "Null";
    default: PropValueError();
  }
}

// ---- TReader: components ----

void TReader::ReadSignature() {
  char signature[4];
  ReadBytes(signature, sizeof signature);
  if (std::memcmp(signature, kSignature, sizeof signature) != 0) throw EReadError(SInvalidImage);
}

uint8_t TReader::ReadPrefix() {
  // Consumes nothing when the next byte is an ordinary tag and returns no flags.
  if (NextValue() < kPrefixMarker) return 0;
  uint8_t flags = ReadValue() & 0x0F;
  // The child position only orders inherited children in a designer; nothing here uses it.
  if (flags & kFlagChildPos) ReadInteger();
  return flags;
}

// FLoaded starts with the root, so Loaded runs on the root first and then on the children in the
// order they were read.
void TReader::ReadRootComponent(TComponent* Root) {
  FRoot = Root;
  FLoaded = {Root};
  Root->SetLoading(true);
  Root->SetReading(true);
  try {
    ReadSignature();
    // Prefix flags are ignored for the root.
    ReadPrefix();
    ReadStr();  // the class name: the root already exists
    Root->SetName(ReadStr());
    ReadProperties(Root);
    ReadChildComponents();
    // Runs only after the whole tree is read, so a reference can name a component that appears
    // later in the stream.
    ResolveFixups();
  } catch (...) {
    // A failed read leaves no component waiting for the end of loading.
    ClearReadingState(FLoaded);
    throw;
  }
  // The reading flag is cleared before Loaded runs, and Loaded runs only after every fixup has
  // been applied.
  Root->SetReading(false);
  for (TComponent* component : FLoaded) component->Loaded();
}

// Reads name and value pairs until the svNull tag, then consumes that tag.
void TReader::ReadProperties(TPersistent* Instance) {
  while (!EndOfList()) ReadProperty(Instance);
  ReadListEnd();
}

void TReader::ReadChildComponents() {
  while (!EndOfList()) ReadChildComponent();
  ReadListEnd();
}

// Reads, in order: the optional prefix, the class name, the name, the properties and then the
// child list.
void TReader::ReadChildComponent() {
  TDepthGuard guard(*this);
  uint8_t flags = ReadPrefix();
  std::string className = ReadStr();
  std::string name = ReadStr();
  // Children belong to the root however deep they are written, as on a form.
  TComponent* component = (flags & kFlagInherited) ? FRoot->FindComponent(name) : nullptr;
  // Only a component created here is deleted on failure; one found on the root is left in place.
  bool created = component == nullptr;
  if (created) component = CreateComponent(className, FRoot);
  try {
    component->SetLoading(true);
    component->SetReading(true);
    if (created) component->SetName(name);
    // A root field with the same name is pointed at the component before any of its properties are
    // read.
    if (const TFieldEntry* field = FindField(FRoot, name)) field->Assign(FRoot, component);
    FLoaded.push_back(component);
    ReadProperties(component);
    ReadChildComponents();
    component->SetReading(false);
  } catch (...) {
    if (created) {
      // Removed from FLoaded so that the handler in ReadRootComponent does not touch the deleted
      // object.
      FLoaded.erase(std::remove(FLoaded.begin(), FLoaded.end(), component), FLoaded.end());
      delete component;
    }
    throw;
  }
}

void TReader::ReadProperty(TPersistent* Instance) {
  // The name may be a dotted path such as "Font.Size". Each segment before the last must be a
  // class property holding a TPersistent, and the walk moves the target into it.
  std::string path = ReadStr();
  try {
    TPersistent* target = Instance;
    size_t start = 0;
    size_t dot;
    while ((dot = path.find('.', start)) != std::string::npos) {
      std::string segment = path.substr(start, dot - start);
      const TPropInfo* prop = GetPropInfo(target, segment);
      if (prop == nullptr) throw EReadError(SUnknownProperty, {segment});
      TPersistent* next = nullptr;
      // A property of another kind, or a null object, leaves next null, and the path is rejected.
      if (prop->Kind() == tkClass) next = dynamic_cast<TPersistent*>(std::get<TObject*>(prop->Get(target)));
      if (next == nullptr) throw EReadError(SInvalidPropertyPath);
      target = next;
      start = dot + 1;
    }
    // DefineProperty and DefineBinaryProperty compare against FPropName and clear it once they
    // have read the value, so a name still set afterwards means no definition claimed it.
    FPropName = path.substr(start);
    if (const TPropInfo* prop = GetPropInfo(target, FPropName)) {
      ReadPropValue(target, *prop);
    } else {
      // Not published: perhaps a value the object defines itself.
      target->DefineProperties(*this);
      if (!FPropName.empty()) throw EReadError(SUnknownProperty, {FPropName});
    }
  } catch (const Exception& error) {
    // An Exception is rethrown with the object's name, the full path and the original message, for
    // example "Button1", ".", "Font.Size".
    throw EReadError(SPropertyException, {ObjectName(Instance), ".", path, error.Message()});
  }
}

void TReader::ReadPropValue(TPersistent* Instance, const TPropInfo& Prop) {
  const TTypeInfo& type = *Prop.PropType;
  // For a class property, svNil clears it through the setter and svCollection fills the existing
  // collection in place. Any other value names a component, and that reference is deferred.
  if (type.Kind == tkClass) {
    TObject* current = std::get<TObject*>(Prop.Get(Instance));
    switch (NextValue()) {
      case svNil:
        ReadValue();
        if (!Prop.Set) throw EReadError(SReadOnlyProperty);
        Prop.Set(Instance, static_cast<TObject*>(nullptr));
        return;
      case svCollection: {
        ReadValue();
        auto* collection = dynamic_cast<TCollection*>(current);
        if (collection == nullptr) PropValueError();
        ReadCollection(collection);
        return;
      }
      default: {
        TClass declared = type.ClassType();
        // A reference is only accepted for a writable property whose declared class derives from
        // TComponent.
        if (declared == nullptr || !declared->InheritsFrom(&TComponent::StaticClassInfo()) || !Prop.Set)
          PropValueError();
        // Components named here may come later in the stream: resolved once it is read.
        FFixups.push_back({Instance, &Prop, ReadIdent(), FCollections});
        return;
      }
    }
  }
  // Every property kind that is not a class needs a setter.
  if (!Prop.Set) throw EReadError(SReadOnlyProperty);
  switch (type.Kind) {
    case tkInteger:
      Prop.Set(Instance, static_cast<int64_t>(ReadIntegerOrIdent(type)));
      break;
    case tkInt64:
      Prop.Set(Instance, ReadInt64());
      break;
    case tkEnumeration: {
      Integer ordinal = type.OrdinalOf(ReadIdent());
      if (ordinal < 0) PropValueError();
      Prop.Set(Instance, static_cast<int64_t>(ordinal));
      break;
    }
    case tkSet:
      Prop.Set(Instance, ReadSet(type));
      break;
    case tkFloat:
      Prop.Set(Instance, ReadFloat());
      break;
    case tkString:
      Prop.Set(Instance, ReadString());
      break;
    case tkMethod: {
      TMethod method;
      // svNil stores a default-constructed TMethod.
      if (NextValue() == svNil) {
        ReadValue();
      } else {
        // The handler is looked up by name on the root and must have exactly the property's method
        // signature.
        method = MethodAddress(FRoot, ReadIdent());
        if (!method.Assigned() || *method.Signature != *type.MethodSignature) PropValueError();
      }
      Prop.Set(Instance, method);
      break;
    }
    default:
      PropValueError();
  }
}

Integer TReader::ReadIntegerOrIdent(const TTypeInfo& Type) {
  // An identifier is accepted only when the type has an ident map; otherwise ReadInteger sees the
  // svIdent tag and rejects it.
  if (NextValue() != svIdent || Type.Idents.empty()) return ReadInteger();
  std::string ident = ReadIdent();
  for (const TIdentMapEntry& entry : Type.Idents)
    if (SameIdent(entry.Name, ident)) return entry.Value;
  PropValueError();
}

int64_t TReader::ReadSet(const TTypeInfo& Type) {
  // A set is the svSet tag followed by short element names, ended by an empty name.
  if (ReadValue() != svSet) PropValueError();
  uint32_t bits = 0;
  for (std::string name = ReadStr(); !name.empty(); name = ReadStr()) {
    Integer ordinal = Type.OrdinalOf(name);
    if (ordinal < 0) PropValueError();
    // The stored form holds 32 elements at most.
    if (ordinal <= 31) bits |= uint32_t{1} << ordinal;
  }
  return bits;
}

void TReader::ReadCollection(TCollection* Collection) {
  // BeginUpdate is matched by EndUpdate, and the push onto FCollections by a pop, on both the
  // normal path and the exception path.
  TDepthGuard guard(*this);
  Collection->BeginUpdate();
  FCollections.push_back(Collection);
  try {
    // An empty item list keeps the existing items; only a non-empty list replaces them.
    if (!EndOfList()) {
      // A collection read twice loses the items of the first read, and the references met in them.
      std::erase_if(FFixups, [&](const TFixup& fixup) {
        return std::find(fixup.Within.begin(), fixup.Within.end(), Collection) != fixup.Within.end();
      });
      Collection->Clear();
    }
    while (!EndOfList()) {
      TValueType next = NextValue();
      // The optional item index is read and discarded; each item is added in stream order.
      if (next == svInt8 || next == svInt16 || next == svInt32) ReadInteger();  // the item index
      ReadListBegin();
      TCollectionItem* item = Collection->Add();
      ReadProperties(item);
    }
    ReadListEnd();
  } catch (...) {
    FCollections.pop_back();
    Collection->EndUpdate();
    throw;
  }
  FCollections.pop_back();
  Collection->EndUpdate();
}

void TReader::DefineProperty(const std::string& Name, TReaderProc ReadData, TWriterProc, bool) {
  // Called back from DefineProperties, and acts only for the name ReadProperty is waiting on.
  // Clearing FPropName marks the value as read, so later definitions with the same name are
  // skipped.
  if (!ReadData || !SameIdent(Name, FPropName)) return;
  ReadData(*this);
  FPropName.clear();
}

void TReader::DefineBinaryProperty(const std::string& Name, TStreamProc ReadData, TStreamProc, bool) {
  if (!ReadData || !SameIdent(Name, FPropName)) return;
  // Expects the svBinary tag and a four-byte length. The block is copied into a memory stream that
  // is rewound, so ReadData reads it from its start.
  if (ReadValue() != svBinary) PropValueError();
  std::vector<uint8_t> block = ReadBlock(ReadLength());
  TMemoryStream data;
  data.WriteBuffer(block.data(), static_cast<Integer>(block.size()));
  data.SetPosition(0);
  ReadData(data);
  FPropName.clear();
}

void TReader::ResolveFixups() {
  // The list is moved out and FFixups cleared, so it is left empty whatever the moved-from vector
  // holds.
  std::vector<TFixup> fixups = std::move(FFixups);
  FFixups.clear();
  for (const TFixup& fixup : fixups) {
    std::string_view name = fixup.ComponentName;
    // "Root.Component" names a component of this root by its full path.
    if (size_t dot = name.find('.'); dot != std::string_view::npos) {
      // A dotted name is applied only when its first part is this root: on a root named "Form1",
      // "Form1.Button1" resolves to Button1.
      if (!SameIdent(name.substr(0, dot), FRoot->Name())) continue;
      name = name.substr(dot + 1);
    }
    // A bare name equal to the root's own name refers to the root.
    TComponent* found = SameIdent(name, FRoot->Name()) ? FRoot : FRoot->FindComponent(name);
    // A name that is not here refers to a component outside this stream; the property stays.
    if (found == nullptr) continue;
    try {
      fixup.Prop->Set(fixup.Instance, static_cast<TObject*>(found));
    } catch (const Exception& error) {
      // A failing setter is reported like a property error, and the remaining fixups are not
      // applied.
      throw EReadError(SPropertyException,
                       {ObjectName(fixup.Instance), ".", fixup.Prop->Name, error.Message()});
    }
  }
}

// ---- TWriter ----

void TWriter::WriteBytes(const void* Buffer, Integer Count) { FStream.WriteBuffer(Buffer, Count); }

template <class T>
void TWriter::WriteLittleEndian(T Value) {
  uint8_t bytes[sizeof(T)];
  auto bits = static_cast<std::make_unsigned_t<T>>(Value);
  // Lowest byte first, mirroring ReadLittleEndian: an int16 of 0x1234 writes 34 12.
  for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
  WriteBytes(bytes, sizeof(T));
}

void TWriter::WriteValue(TValueType Value) { WriteLittleEndian<uint8_t>(Value); }

void TWriter::WriteStr(std::string_view Value) {
  // Longer values are cut to their first 255 bytes.
  size_t length = std::min<size_t>(Value.size(), 255);
  WriteLittleEndian<uint8_t>(static_cast<uint8_t>(length));
  WriteBytes(Value.data(), static_cast<Integer>(length));
}

void TWriter::WriteInteger(int64_t Value) {
  // Uses the smallest tag that holds the value: -100 uses svInt8, 200 uses svInt16 and 70000 uses
  // svInt32.
  if (Value >= INT8_MIN && Value <= INT8_MAX) {
    WriteValue(svInt8);
    WriteLittleEndian<int8_t>(static_cast<int8_t>(Value));
  } else if (Value >= INT16_MIN && Value <= INT16_MAX) {
    WriteValue(svInt16);
    WriteLittleEndian<int16_t>(static_cast<int16_t>(Value));
  } else if (Value >= INT32_MIN && Value <= INT32_MAX) {
    WriteValue(svInt32);
    WriteLittleEndian<int32_t>(static_cast<int32_t>(Value));
  } else {
    WriteValue(svInt64);
    WriteLittleEndian<int64_t>(Value);
  }
}

void TWriter::WriteBoolean(bool Value) { WriteValue(Value ? svTrue : svFalse); }

void TWriter::WriteFloat(long double Value) {
  // Always written as svExtended: only the first ten bytes of the value go out, the size ReadFloat
  // reads.
  WriteValue(svExtended);
  uint8_t bytes[16] = {};
  std::memcpy(bytes, &Value, sizeof Value);
  WriteBytes(bytes, 10);
}

void TWriter::WriteString(const std::string& Value) {
  // Non-ASCII text goes out as UTF-8 with a four-byte length; ASCII text under 256 bytes as a
  // short svString, and longer ASCII text, such as 300 characters, as svLString.
  if (!IsAscii(Value)) {
    std::string utf8 = TextToUtf8(Value);
    WriteValue(svUTF8String);
    WriteLittleEndian<uint32_t>(static_cast<uint32_t>(utf8.size()));
    WriteBytes(utf8.data(), static_cast<Integer>(utf8.size()));
  } else if (Value.size() < 256) {
    WriteValue(svString);
    WriteStr(Value);
  } else {
    WriteValue(svLString);
    WriteLittleEndian<uint32_t>(static_cast<uint32_t>(Value.size()));
    WriteBytes(Value.data(), static_cast<Integer>(Value.size()));
  }
}

void TWriter::WriteIdent(const std::string& Ident) {
  // The match ignores case, so "TRUE" is written as svTrue and reads back as "True".
  if (SameIdent(Ident, "False"))
    WriteValue(svFalse);
  else if (SameIdent(Ident, "True"))
    WriteValue(svTrue);
  else if (SameIdent(Ident, "nil"))
    WriteValue(svNil);
  else if (SameIdent(Ident, "Null"))
    WriteValue(svNull);
  else {
    WriteValue(svIdent);
    WriteStr(Ident);
  }
}

void TWriter::WriteListBegin() { WriteValue(svList); }

void TWriter::WriteListEnd() { WriteValue(svNull); }

// The prefix makes a nested property come out as "Font.Size", the dotted path ReadProperty walks.
void TWriter::WritePropName(const std::string& Name) { WriteStr(FPropPath + Name); }

void TWriter::WriteSignature() { WriteBytes(kSignature, sizeof kSignature); }

// Tag, four-byte length and then the bytes: the layout DefineBinaryProperty reads.
void TWriter::WriteBinary(const void* Data, Integer Size) {
  WriteValue(svBinary);
  WriteLittleEndian<uint32_t>(static_cast<uint32_t>(Size));
  WriteBytes(Data, Size);
}

void TWriter::WriteRootComponent(TComponent* Root) {
  // Set first so that references and handler names are written relative to this root.
  FRoot = Root;
  WriteSignature();
  WriteComponent(Root);
}

// No prefix is written, so the reader creates every child. The root writes its owned components as
// its children; for any other component the child list stays empty.
void TWriter::WriteComponent(TComponent* Component) {
  WriteStr(Component->ClassName());
  WriteStr(Component->Name());
  WriteProperties(Component);
  WriteListEnd();
  // The root writes the components it owns, as a form does; they are read back into it.
  if (Component == FRoot)
    for (Integer i = 0; i < Component->ComponentCount(); ++i) WriteComponent(Component->Components(i));
  WriteListEnd();
}

void TWriter::WriteProperties(TPersistent* Instance) {
  // Writes each property whose IsStored returns true, then lets the instance add its own values,
  // which the reader matches through DefineProperty.
  for (const TPropInfo* prop : GetPropList(Instance->ClassType()))
    if (prop->IsStored(Instance)) WriteProperty(Instance, *prop);
  Instance->DefineProperties(*this);
}

void TWriter::WriteProperty(TPersistent* Instance, const TPropInfo& Prop) {
  const TTypeInfo& type = *Prop.PropType;
  // Default ordinals, zero floats, empty strings, unnamed handlers and null objects are left out,
  // so reading keeps whatever value the object already had.
  TPropValue value = Prop.Get(Instance);
  switch (type.Kind) {
    case tkInteger:
    case tkInt64:
    case tkEnumeration:
    case tkSet: {
      int64_t ordinal = std::get<int64_t>(value);
      if (Prop.DefaultValue && *Prop.DefaultValue == ordinal) return;
      WritePropName(Prop.Name);
      // Only tkInteger consults the ident map.
      const TIdentMapEntry* ident = type.Kind == tkInteger ? FindIdent(type, ordinal) : nullptr;
      // An enumeration in range is written by name; one out of range falls through to a plain
      // integer.
      if (type.Kind == tkEnumeration && ordinal >= 0 && ordinal < static_cast<int64_t>(type.Names.size())) {
        WriteIdent(type.Names[ordinal]);
      } else if (type.Kind == tkSet) {
        WriteValue(svSet);
        // Only bits 0 to 31 are written. An ordinal of 5 has bits 0 and 2 set, so it writes
        // Names[0], Names[2] and then the empty terminator.
        for (size_t i = 0; i < type.Names.size() && i < 32; ++i)
          if (ordinal & (int64_t{1} << i)) WriteStr(type.Names[i]);
        WriteStr("");
      } else if (ident != nullptr) {
        WriteIdent(std::string(ident->Name));
      } else {
        WriteInteger(ordinal);
      }
      return;
    }
    case tkFloat:
      if (std::get<long double>(value) == 0) return;
      WritePropName(Prop.Name);
      WriteFloat(std::get<long double>(value));
      return;
    case tkString:
      if (std::get<std::string>(value).empty()) return;
      WritePropName(Prop.Name);
      WriteString(std::get<std::string>(value));
      return;
    case tkMethod: {
      std::string name = MethodName(FRoot, std::get<TMethod>(value));
      if (name.empty()) return;
      WritePropName(Prop.Name);
      WriteIdent(name);
      return;
    }
    case tkClass: {
      TObject* object = std::get<TObject*>(value);
      if (object == nullptr) return;
      if (auto* component = dynamic_cast<TComponent*>(object)) {
        WritePropName(Prop.Name);
        // A component is stored by name, which the reader turns into a fixup.
        WriteIdent(ComponentReference(component));
        return;
      }
      auto* nested = dynamic_cast<TPersistent*>(object);
      if (nested == nullptr) return;
      std::string savedPath = FPropPath;
      // The nested object's properties are written under "Prop." and the path is then restored; a
      // collection with items also writes its items under the plain name.
      FPropPath += Prop.Name + ".";
      WriteProperties(nested);
      FPropPath = savedPath;
      if (auto* collection = dynamic_cast<TCollection*>(nested); collection && collection->Count() > 0) {
        WritePropName(Prop.Name);
        WriteCollection(collection);
      }
      return;
    }
    default:
      return;
  }
}

void TWriter::WriteCollection(TCollection* Collection) {
  std::string savedPath = FPropPath;
  // Cleared so that item properties are written relative to the item, as ReadCollection reads them
  // through ReadProperties. No item index is written.
  FPropPath.clear();
  WriteValue(svCollection);
  for (Integer i = 0; i < Collection->Count(); ++i) {
    WriteListBegin();
    WriteProperties(Collection->Items(i));
    WriteListEnd();
  }
  WriteListEnd();
  FPropPath = savedPath;
}

std::string TWriter::ComponentReference(TComponent* Component) const {
  // Components of the root, and unowned ones, are named bare. Others are named "Owner.Name", which
  // ResolveFixups applies only when that owner part equals the root's name.
  if (Component == FRoot || Component->Owner() == FRoot || Component->Owner() == nullptr)
    return Component->Name();
  return Component->Owner()->Name() + "." + Component->Name();
}

void TWriter::DefineProperty(const std::string& Name, TReaderProc, TWriterProc WriteData, bool HasData) {
  // Skipped when HasData is false; otherwise the name is written with the current path prefix,
  // followed by the value.
  if (!HasData || !WriteData) return;
  WritePropName(Name);
  WriteData(*this);
}

void TWriter::DefineBinaryProperty(const std::string& Name, TStreamProc, TStreamProc WriteData,
                                   bool HasData) {
  if (!HasData || !WriteData) return;
  // Written to memory first so that its length is known for the binary header.
  TMemoryStream data;
  WriteData(data);
  WritePropName(Name);
  WriteBinary(data.Memory(), static_cast<Integer>(data.Size()));
}

// ---- Component resources ----

void ReadResHeader(TStream& Stream) {
  // Reads up to 79 bytes at once, then checks the 0xFF byte and the little-endian type before
  // looking for the zero that ends the name.
  Int64 start = Stream.Position();
  uint8_t header[kResHeaderReadSize];
  Integer got = Stream.Read(header, sizeof header);
  if (got < 3 || header[0] != 0xFF || (header[1] | header[2] << 8) != kResourceType)
    throw EInvalidImage(SInvalidImage);
  const uint8_t* nameEnd = std::find(header + 3, header + got, 0);
  if (nameEnd == header + got) throw EInvalidImage(SInvalidImage);
  Int64 nameLength = nameEnd - (header + 3);
  // Seeks to just after the size field, skipping 3 + name + 1 + 2 + 4 bytes: for "FORM1" that is
  // start + 15.
  Stream.SetPosition(start + nameLength + 10);
}

void WriteResourceHeader(TStream& Stream, const std::string& ResName, Int64& FixupInfo) {
  // The name is cut to 63 characters and then uppercased.
  const std::string name = UpperCase(ResName.substr(0, kMaxResNameLength));
  // Type, name with its terminating zero, flags, then the size fixed up later.
  std::string header = {'\xFF', kResourceType & 0xFF, kResourceType >> 8};
  header += name;
  header += {'\0', kResourceFlags & 0xFF, kResourceFlags >> 8, 0, 0, 0, 0};
  Stream.WriteBuffer(header.data(), static_cast<Integer>(header.size()));
  // Points just past the four zero size bytes, where the component data starts.
  FixupInfo = Stream.Position();
}

void FixupResourceHeader(TStream& Stream, Int64 FixupInfo) {
  Int64 end = Stream.Position();
  // The size is the number of bytes written since FixupInfo. It is patched in little-endian order
  // four bytes back, and the position then returns to the end: 200 bytes write C8 00 00 00.
  auto size = static_cast<uint32_t>(end - FixupInfo);
  uint8_t bytes[4] = {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
                      static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 24)};
  Stream.SetPosition(FixupInfo - 4);
  Stream.WriteBuffer(bytes, sizeof bytes);
  Stream.SetPosition(end);
}

void ReadComponent(TStream& Stream, TComponent* Instance) {
  // Each call uses a new reader, so depth, fixups and the loaded list start empty.
  TReader reader(Stream);
  reader.ReadRootComponent(Instance);
}

void ReadComponentRes(TStream& Stream, TComponent* Instance) {
  ReadResHeader(Stream);
  ReadComponent(Stream, Instance);
}

void WriteComponent(TStream& Stream, TComponent* Instance) {
  TWriter writer(Stream);
  writer.WriteRootComponent(Instance);
}

void WriteComponentRes(TStream& Stream, const std::string& ResName, TComponent* Instance) {
  // Header, component, then size patch: the stream must allow seeking back to the header.
  Int64 fixup = 0;
  WriteResourceHeader(Stream, ResName, fixup);
  WriteComponent(Stream, Instance);
  FixupResourceHeader(Stream, fixup);
}
