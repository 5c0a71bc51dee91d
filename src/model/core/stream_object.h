// TStreamKuvoObject: the link of the model object chain that gives every
// model object its lines in the model text stream (TKuvoFileStream). It has
// no stored fields of its own.
//
// The lines of one object, fields separated by ",":
//   1. header: type id, id, name, GUID, flags word, [version: parametrised
//      objects only, those that implement IParametrizedObject], object class,
//      QA status, group GUID;
//   2. change line: last change, owner id, number of documentation links,
//      followed by one line per link (the link as stored, with its macros);
//   3. (not for stubs) the generic integer and text properties of the
//      object's property table (property_types.h), integers as fields of
//      one line, each text as a line count followed by that many lines;
//   4. (not for stubs) the reference line: a triple key, kind, id per
//      referenced object; a gap (nil) in a list is written as a triple whose
//      id has a "0" in front, naming the next object of the list, so that
//      lists keep their positions; gaps at the end are not written.
// A stub writes and reads only lines 1 and 2.
//
// The object cache writes the objects of a model one after the other; when
// it reads, it reads an object's first line, creates the object by its type
// id (TModelFactory) and hands it that line: ReadFromStream reads the rest.
// Concrete classes override WriteToStream and ReadFromStream, call the
// inherited operation first and then write or read their own lines (for
// plain fields through their field table, field_description.h).
//
// Older streams (the stream's version from its header) are read with the
// layout of their version: before 4114 the header holds type id, id and
// name only; before 6106 there is no QA status field (objects with a data
// provider read as QualityAssured, others as Draft); documentation-link lines
// exist above 4112 and between 4003 and 4099; property and reference lines
// from 4127 on; streams up to 6114 are converted with the removed-property
// rows of the property tables. Writing into a stream of an older version
// leaves out what that version does not hold (header fields, link lines,
// properties added later); properties removed since are not written back.
// Streams of the current version read back line for line.
//
// Referenced objects are looked up in the object cache by id and kind; an
// object the cache does not hold is represented by a stub made through the
// model factory (not put into the cache). The reading object owns the stubs
// it made until someone takes them (TakeStreamStubs); a copy made by Assign
// references the same stubs, so it must not outlive their owner. Every other
// referenced object belongs to the cache.
//
// Fields that are missing at the end of a line read as empty texts or 0;
// malformed numbers read as -1 where an integer is expected; nothing in a
// stream line raises, except a referenced kind that the model factory cannot
// create (EModelClassNotFound).
//
// Threads: as every model object, one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/core/property_types.h"
#include "model/core/searchable_object.h"

namespace kuvo {

class TKuvoFileStream;

class TStreamKuvoObject : public TSearchableKuvoObject {
 public:
  // Stream versions at which the layout changed.
  static constexpr int32_t kHeaderFieldsVersion = 4114;      // GUID, flags and later header fields
  static constexpr int32_t kPropertyLinesVersion = 4127;     // property and reference lines
  static constexpr int32_t kQAStatusFieldVersion = 6106;     // QA status in the header
  static constexpr int32_t kCurrentPropertyVersion = 6115;   // current property layout

  // Writes the object's lines (see the top of the file).
  virtual void WriteToStream(TKuvoFileStream& stream);
  // Reads them back; `first_line` is the header line, already read by the
  // caller.
  virtual void ReadFromStream(const std::string& first_line, TKuvoFileStream& stream);

  // The property and reference lines, for the property-table rows with a
  // property id of 0 or more whose since-version is at least `min_version`
  // and not above the stream's version. Nothing for a stub.
  virtual void WritePropertiesToStream(TKuvoFileStream& stream, int32_t min_version);
  // Reads them (streams above version 4126 only; nothing for a stub).
  virtual void ReadPropertiesFromStream(TKuvoFileStream& stream, int32_t min_version);

  // Text property `index` in multi-line form: the number of its lines (split
  // at CR LF, CR or LF; a break at the very end starts no line), written as
  // one line, then each line as one quoted field on a line of its own.
  void WriteMultiLineText(int32_t index, TKuvoFileStream& stream);
  // Reads text property `index` in multi-line form: the line count is the
  // field at `pos` of `line`, or, when `line` is empty, the first field of the
  // next line; the lines that follow are joined with CR LF.
  void ReadMultiLineText(int32_t index, TKuvoFileStream& stream, std::string_view line = {}, size_t pos = 0);

  // Hands over the stubs this object made for references the cache could not
  // give; the object keeps referencing them. The caller owns them from then on.
  std::vector<std::unique_ptr<TKuvoObject>> TakeStreamStubs();
  size_t StreamStubCount() const { return FStreamStubs.size(); }

 protected:
  // Links the owner read from the change line: the user the cache found
  // (nil when none). The base keeps the user's id as the owner id (0 for
  // nil); owned objects link the user itself.
  virtual void SetStreamOwner(TKuvoObject* user);

 private:
  void ReadHeaderLine(const std::string& line, const TKuvoFileStream& stream);
  void ReadChangeLine(TKuvoFileStream& stream);
  void WriteReferenceLine(TKuvoFileStream& stream) const;
  void ReadReferenceLine(const std::string& line, int32_t version, bool convert,
                         std::span<const TRemovedProperty> removed);
  // The cache's object of that id and kind, else a new stub (kept in
  // FStreamStubs).
  TKuvoObject* ReferencedObject(int32_t id, int32_t kind);
  bool IsParametrized() const;

  std::vector<std::unique_ptr<TKuvoObject>> FStreamStubs;
};

}  // namespace kuvo
