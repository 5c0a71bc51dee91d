// Settings files as outside input: the bytes read in each of the three forms
// (binary component stream, text form, XML form) into a settings container
// with the program's settings classes registered, unknown classes kept as
// they were streamed. The form is detected from the data, as the options
// store reads (XML behind a byte-order mark named explicitly).
// Property: what was read, written in each form, read again and written
// again, gives the same bytes (write, read, write).
#include <memory>

#include "foundation/byte_stream.h"
#include "foundation/errors.h"
#include "foundation/options_store.h"
#include "foundation/program_settings.h"
#include "foundation/serializer.h"
#include "fuzz_common.h"

namespace {

using namespace kuvo;

constexpr TStreamingFormat kForms[] = {TStreamingFormat::BinaryDFM, TStreamingFormat::TextDFM,
                                       TStreamingFormat::XML};

std::string Written(const TComponent& component, TStreamingFormat format) {
  TMemoryStream stream;
  TSerializer::SaveToStream(component, stream, format);
  return stream.Bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::PrepareFuzzEnvironment();
  static const bool registered = [] {
    RegisterOptionsClasses();
    RegisterProgramSettingsClasses();
    return true;
  }();
  (void)registered;
  TOptionsContainer read;
  try {
    TMemoryStream input(fuzz::Bytes(data, size));
    try {
      TSerializer::LoadFromStream(input, read, TStreamingFormat::Default);
    } catch (const EInvalidOperation&) {
      input.SetPosition(0);
      TSerializer::LoadFromStream(input, read, TStreamingFormat::XML);
    }
  } catch (const Exception&) {
    return 0;  // refused with the system's own error
  }
  for (TStreamingFormat form : kForms) {
    const std::string first = Written(read, form);
    TOptionsContainer copy;
    TMemoryStream stream(first);
    try {
      TSerializer::LoadFromStream(stream, copy, form);
    } catch (const Exception& error) {
      fuzz::PropertyFailed("settings written cannot be read back", error.Message());
    }
    const std::string second = Written(copy, form);
    if (second != first) fuzz::PropertyFailed("settings read back are written differently", first + "\n----\n" + second);
  }
  return 0;
}
