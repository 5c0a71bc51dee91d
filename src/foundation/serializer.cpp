#include "foundation/serializer.h"

#include <cstring>
#include <memory>

#include "foundation/byte_stream.h"
#include "foundation/component_text.h"
#include "foundation/file_utils.h"
#include "foundation/number_text.h"
#include "foundation/strings.h"
#include "foundation/utils.h"
#include "foundation/xml_writer.h"

namespace kuvo {

namespace {

TStreamObject WriteObject(const TComponent& component, const TComponent& root, int depth) {
  if (depth > kMaxStreamDepth) throw EWriteError("Components nested too deeply");
  if (const auto* kept = dynamic_cast<const TUnregisteredComponent*>(&component)) {
    TStreamObject object = kept->Streamed();
    object.Flags = 0;
    object.ChildPos = 0;
    object.Name = component.Name();
    return object;
  }
  TStreamObject object;
  object.ClassName = component.ClassName();
  object.Name = component.Name();
  object.Properties = WriteProperties(component);
  component.GetChildren(
      [&](const TComponent& child) { object.Children.push_back(WriteObject(child, root, depth + 1)); }, &root);
  return object;
}

void ReadInto(TComponent& component, const TStreamObject& object, TComponent& root) {
  if (auto* kept = dynamic_cast<TUnregisteredComponent*>(&component)) {
    kept->SetStreamed(object);
    return;
  }
  ReadPropertiesSkippingErrors(component, object.Properties);
  TComponent* owner = component.GetChildOwner();
  if (owner == nullptr) owner = &root;
  for (const TStreamObject& child : object.Children) {
    TComponent* target = owner->FindComponent(child.Name);
    if (target == nullptr) {
      std::unique_ptr<TComponent> created = CreateComponentByClassName(child.ClassName);
      if (!created) created = std::make_unique<TUnregisteredComponent>(child);
      created->SetName(child.Name);
      target = &owner->InsertComponent(std::move(created));
    }
    ReadInto(*target, child, root);
  }
}

bool IsKnownFormat(TStreamingFormat format) { return static_cast<uint8_t>(format) <= 3; }

}  // namespace

std::string EnumToQualifiedName(TStreamingFormat format) {
  static const char* const kNames[] = {"Default", "BinaryDFM", "TextDFM", "XML"};
  const auto value = static_cast<uint8_t>(format);
  return std::string("TStreamingFormat.") + (IsKnownFormat(format) ? kNames[value] : IntToText(value));
}

TStreamObject TSerializer::ComponentToStreamObject(const TComponent& root) { return WriteObject(root, root, 0); }

void TSerializer::ReadStreamObject(const TStreamObject& object, TComponent& root) {
  // Checked before anything is read in, so a refused tree changes nothing.
  CheckFitsEveryForm(object);
  ReadInto(root, object, root);
}

void TSerializer::WriteComponent(TStream& stream, const TComponent& root) {
  WriteBinaryComponentStream(stream, ComponentToStreamObject(root));
}

TComponent& TSerializer::ReadComponent(TStream& stream, TComponent& root) {
  ReadStreamObject(ReadBinaryComponentStream(stream), root);
  return root;
}

void TSerializer::SaveToStream(const TComponent& component, TStream& stream, TStreamingFormat format) {
  switch (format) {
    case TStreamingFormat::BinaryDFM:
      WriteComponent(stream, component);
      return;
    case TStreamingFormat::TextDFM: {
      const std::string text = StreamObjectToText(ComponentToStreamObject(component));
      stream.Write(text.data(), text.size());
      return;
    }
    case TStreamingFormat::Default:
    case TStreamingFormat::XML: {
      const std::string xml = StreamObjectToXml(ComponentToStreamObject(component));
      stream.Write(xml.data(), xml.size());
      return;
    }
  }
  throw EInvalidOperation("Invalid Target Buffer Format: " + EnumToQualifiedName(format));
}

void TSerializer::SaveToFile(const TComponent& component, const std::string& file_name, TStreamingFormat format,
                             bool owner_only) {
  TMemoryStream bytes;
  SaveToStream(component, bytes, format);
  SaveStreamToFile(bytes, file_name, owner_only);
}

std::string TSerializer::ToString(const TComponent& component, TStreamingFormat format) {
  TMemoryStream bytes;
  SaveToStream(component, bytes, format);
  return bytes.Bytes();
}

TComponent& TSerializer::LoadFromFile(const std::string& file_name, TComponent& component, TStreamingFormat format) {
  if (!FileExistsLong(file_name) || GetFileSizeLong(file_name) <= 0) return component;
  TFileStream stream(ToLongPath(file_name), fmOpenRead);
  return LoadFromStream(stream, component, format);
}

TComponent& TSerializer::LoadFromStream(TStream& stream, TComponent& component, TStreamingFormat format) {
  TStreamingFormat form = format;
  if (form == TStreamingFormat::Default) {
    form = DetectFormat(stream);
    if (form == TStreamingFormat::Default)
      throw EInvalidOperation("Invalid Buffer Format: " + EnumToQualifiedName(TStreamingFormat::Default));
  }
  TStreamObject object;
  switch (form) {
    case TStreamingFormat::BinaryDFM:
      object = ReadBinaryComponentStream(stream);
      break;
    case TStreamingFormat::TextDFM:
      object = TextToStreamObject(ReadStreamText(stream));
      break;
    case TStreamingFormat::XML:
      object = XmlToStreamObject(ReadStreamText(stream));
      break;
    default:
      throw EInvalidOperation("Invalid Buffer Format: " + EnumToQualifiedName(format));
  }
  ReadStreamObject(object, component);
  return component;
}

TStreamingFormat TSerializer::DetectFormat(TStream& stream) {
  unsigned char head[4] = {0, 0, 0, 0};
  const size_t read = stream.Read(head, 4);
  stream.Seek(-static_cast<int64_t>(read), TSeekOrigin::Current);
  const bool all_zero = head[0] == 0 && head[1] == 0 && head[2] == 0 && head[3] == 0;
  if (std::memcmp(head, "TPF0", 4) == 0 || head[0] == 255 || all_zero) return TStreamingFormat::BinaryDFM;
  for (unsigned char b : head) {
    if (b == 'o' || b == 'O' || b == 'i' || b == 'I') return TStreamingFormat::TextDFM;
    if (b == '<') return TStreamingFormat::XML;
    if (b > 32) return TStreamingFormat::Default;
  }
  return TStreamingFormat::Default;
}

}  // namespace kuvo
