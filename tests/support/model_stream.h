// Model-stream lines for tests of model objects: the lines a stream holds,
// a stream made of hand-written lines, the lines objects write, and an object
// read from lines as the object cache reads one (made by the model factory
// from its kind, or by the test, then handed the first line).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "model/core/stream_object.h"

namespace kuvo::test {

// The lines of the stream `bytes`, after its header.
std::vector<std::string> LinesOf(const std::string& bytes);

// The bytes of a stream holding `lines`, written at `version` (-1: the
// current one).
std::string StreamOf(const std::vector<std::string>& lines, int32_t version = -1);

// The bytes of a stream holding what `object` writes, at `version`.
std::string WriteStream(TStreamKuvoObject& object, int32_t version = -1);

// The same for several objects, one after the other.
std::string WriteStream(std::initializer_list<TStreamKuvoObject*> objects, int32_t version = -1);

// Reads `object`, made by the caller, from `bytes` as the object cache
// reads one once it has made it: the first line, then the rest. Answers
// whether the object read the stream to its end.
bool ReadInto(TStreamKuvoObject& object, const std::string& bytes);

// An object of `type_id` made by the model factory and read from `bytes`;
// nil (and a failed expectation) when the factory makes no stream object.
std::unique_ptr<TStreamKuvoObject> ReadModelObject(const std::string& bytes, int32_t type_id);

// The same, as the class the test expects; nil (and a failed expectation)
// when the factory makes another one.
template <class T>
std::unique_ptr<T> ReadObject(const std::string& bytes, int32_t type_id) {
  std::unique_ptr<TStreamKuvoObject> object = ReadModelObject(bytes, type_id);
  auto* typed = dynamic_cast<T*>(object.get());
  EXPECT_NE(typed, nullptr) << "type id " << type_id;
  if (typed == nullptr) return nullptr;
  object.release();
  return std::unique_ptr<T>(typed);
}

}  // namespace kuvo::test
