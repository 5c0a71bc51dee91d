// The ILCD review and validation record of a process: reviews, each with a
// review type, the reviewed scopes with the validation methods used for
// each, ratings of data quality indicators, two free texts and the users who
// reviewed it.
//
// Text form (a process keeps it in its string property 36), fields joined by
// "," and quoted as stream fields are (QuoteField):
//   scope       scope number, then the method numbers joined by "," (one
//               field): `0,"0,4"`, `3,7`, `0,`
//   indicator   indicator number, value number: `4,1`
//   review      scope count, each scope's text, indicator count, each
//               indicator's text (from version 1100 on), review type,
//               details, subsequent details, reviewer count, positions:
//               `1,"0,""0,4""",1,"4,1",3,abc,,1,0`
//   validation  review count, each review's text; no reviews: empty text
// Version 1010 texts have other numbers for some scopes, methods and types
// and four text fields (the first three make the details). Bad numbers in a
// text never raise: they are replaced or ignored; a count above what the
// rest of the text holds reads the entries that are there.
//
// A review holds each scope and each indicator once: a scope named twice
// (in a text, or added twice) has the methods of both, an indicator rated
// twice the lower value number. So the text, the JSON form and the frame
// show the same methods and ratings.
//
// JSON form (the ILCD names, case-sensitive): a "reviews" array of objects
// with "reviewType", "reviewDetails", "otherReviewDetails", "scopes",
// "qualityIndicators", "reviewer-refs" and "report-ref"; the references are
// written but not read back. Unknown names raise EInvalidArgumentException.
//
// Reviewers are positions in the owner object's reference list 10 (users);
// review reports are the entries of its list 11, one per review position.
//
// Ownership: a validation owns its reviews, a review its scopes and
// indicators; every entry knows its owner (another entry or the model
// object), which it does not own and which must outlive it.
//
// Threads: the model's one thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kuvo {

class TJSONObjectSOAdapter;
class TKuvoObject;

// Caption kinds of the enumerations (GetEnumValueCaption).
inline constexpr int32_t kILCDReviewTypeCaptions = 12;
inline constexpr int32_t kILCDScopeCaptions = 13;
inline constexpr int32_t kILCDMethodCaptions = 14;
inline constexpr int32_t kILCDQualityIndicatorCaptions = 15;
inline constexpr int32_t kILCDQualityValueCaptions = 16;

inline constexpr int32_t kILCDScopeCount = 9;
inline constexpr int32_t kILCDMethodCount = 12;
inline constexpr int32_t kILCDReviewTypeCount = 6;
inline constexpr int32_t kILCDQualityIndicatorCount = 7;
inline constexpr int32_t kILCDQualityValueCount = 7;
inline constexpr uint8_t kILCDNotReviewed = 5;
inline constexpr uint8_t kILCDQualityUnknown = 5;

// The format version of texts the record writes.
inline constexpr int32_t kILCDTextVersion = 1100;
// The owner object's property keys.
inline constexpr int32_t kILCDTextProperty = 36;
inline constexpr int32_t kILCDReviewerKey = 10;
inline constexpr int32_t kILCDReportKey = 11;

// The ILCD names, index = number.
extern const std::array<std::string_view, kILCDScopeCount> kILCDScopeNames;
extern const std::array<std::string_view, kILCDMethodCount> kILCDMethodNames;
extern const std::array<std::string_view, kILCDReviewTypeCount> kILCDReviewTypeNames;
extern const std::array<std::string_view, kILCDQualityIndicatorCount> kILCDQualityIndicatorNames;
extern const std::array<std::string_view, kILCDQualityValueCount> kILCDQualityValueNames;

// A set of validation methods: bit n for method n.
using TILCDMethods = uint16_t;

class TILCDProperty {
 public:
  virtual ~TILCDProperty() = default;
  TILCDProperty(const TILCDProperty&) = delete;
  TILCDProperty& operator=(const TILCDProperty&) = delete;

  virtual void Clear() = 0;
  virtual std::string ToText() const = 0;
  virtual void FromText(std::string_view text, int32_t version) = 0;
  virtual void WriteToJSON(TJSONObjectSOAdapter& target) const {}
  virtual void ReadFromJSON(TJSONObjectSOAdapter& source) {}
  virtual void Notify(int32_t arg) {}

  TILCDProperty* OwnerEntry() const { return owner_entry_; }
  // Another entry becomes the owner (a validation takes the reviews it adds).
  void SetOwnerEntry(TILCDProperty* owner) {
    owner_entry_ = owner;
    owner_object_ = nullptr;
  }
  // The first model object up the owner chain; nil when the chain ends elsewhere.
  TKuvoObject* GetOwnerObject() const;

 protected:
  explicit TILCDProperty(TILCDProperty* owner) : owner_entry_(owner) {}
  explicit TILCDProperty(TKuvoObject* owner) : owner_object_(owner) {}

 private:
  TILCDProperty* owner_entry_ = nullptr;
  TKuvoObject* owner_object_ = nullptr;
};

class TILCDScope final : public TILCDProperty {
 public:
  explicit TILCDScope(TILCDProperty* owner);
  TILCDScope(TILCDProperty* owner, std::string_view text, int32_t version);
  void Clear() override;
  std::string ToText() const override;
  void FromText(std::string_view text, int32_t version) override;
  // An array of {"method": name}, one per method in method order.
  void WriteToJSON(TJSONObjectSOAdapter& target) const override;
  // EInvalidArgumentException "\"%s\" unknown" for a name that is none.
  static int32_t MethodFromName(std::string_view name);

  uint8_t Scope = 0;
  TILCDMethods Methods = 0;
};

class TILCDQualityIndicator final : public TILCDProperty {
 public:
  explicit TILCDQualityIndicator(TILCDProperty* owner);
  TILCDQualityIndicator(TILCDProperty* owner, std::string_view text, int32_t version);
  void Clear() override;
  std::string ToText() const override;
  void FromText(std::string_view text, int32_t version) override;

  uint8_t Indicator = 0;
  uint8_t Value = kILCDQualityUnknown;
};

class TILCDValidation;

class TILCDReview : public TILCDProperty {
 public:
  enum TStringProperty : uint8_t { ILCDrspDetails = 0, ILCDrspSubsequentDetails = 1 };

  explicit TILCDReview(TILCDProperty* owner);
  TILCDReview(TILCDProperty* owner, std::string_view text, int32_t version);
  // The reviewers stay as they are.
  void Clear() override;
  std::string ToText() const override;
  void FromText(std::string_view text, int32_t version) override;
  void ReadFromJSON(TJSONObjectSOAdapter& source) override;
  // One review object; `review_index` is its position in the validation.
  // (The one-argument form is the base's and writes nothing.)
  using TILCDProperty::WriteToJSON;
  void WriteToJSON(TJSONObjectSOAdapter& target, int32_t review_index) const;
  // The reviewer and report references are written to JSON, not read back.
  virtual void ReadReviewerRefsFromJSON(TJSONObjectSOAdapter& source) {}
  virtual void ReadReportRefFromJSON(TJSONObjectSOAdapter& source) {}

  // ---- Scopes (each number once, ascending) ----
  int32_t ScopeCount() const { return static_cast<int32_t>(scopes_.size()); }
  TILCDScope* GetScope(int32_t index) const;
  TILCDScope* FindScope(int32_t scope) const;
  // The last list position holding the scope; -1 when none.
  int32_t IndexOfScope(int32_t scope) const;
  // Inserts by number; an entry of a number present adds its methods to
  // that scope's and is freed.
  void AddScope(std::unique_ptr<TILCDScope> entry);
  void DeleteScope(int32_t index);
  TILCDMethods GetScopeMethods(int32_t scope) const;
  // The method captions in method order joined by ", ".
  std::string GetScopeMethodsCaption(int32_t scope) const;
  // A non-empty set replaces or adds; an empty set deletes the scope.
  void SetScopeMethods(int32_t scope, TILCDMethods methods);

  // ---- Quality indicators (each number once, ascending) ----
  int32_t QualityIndicatorCount() const { return static_cast<int32_t>(indicators_.size()); }
  TILCDQualityIndicator* GetQualityIndicator(int32_t index) const;
  TILCDQualityIndicator* FindQualityIndicator(int32_t indicator) const;
  int32_t IndexOfQualityIndicator(int32_t indicator) const;
  // Inserts by number; an entry of a number present is freed, the lower of
  // the two values staying.
  void AddQualityIndicator(std::unique_ptr<TILCDQualityIndicator> entry);
  // Unknown (5) when absent.
  uint8_t GetQualityValue(int32_t indicator) const;
  void SetQualityValue(int32_t indicator, uint8_t value);

  // ---- Reviewers ----
  int32_t ReviewerCount() const { return static_cast<int32_t>(Reviewers.size()); }
  // The user at the reviewer's position of the owner object's list 10; nil
  // when it holds no user or outside the range.
  TKuvoObject* GetReviewer(int32_t index) const;
  // Puts the user at the first empty position of list 10 (or after its
  // end) and appends that position. Nothing for nil.
  void AddReviewer(TKuvoObject* user);
  // Removes the reviewer's entry of list 10 (later entries move down) and
  // renumbers the positions of every review of the validation.
  void DeleteReviewer(int32_t index);
  void MoveReviewer(int32_t index, bool down);

  // EInvalidArgumentException "\"%s\"" for a name that is none.
  static uint8_t ReviewTypeFromName(std::string_view name);
  // EInvalidArgumentException "unknown name: <%s>" for a name that is none.
  static uint8_t QualityValueFromName(std::string_view name);

  std::vector<int32_t> Reviewers;
  uint8_t ReviewType = kILCDNotReviewed;
  std::array<std::string, 2> Texts;

 private:
  TILCDValidation* OwnerValidation() const;

  std::vector<std::unique_ptr<TILCDScope>> scopes_;
  std::vector<std::unique_ptr<TILCDQualityIndicator>> indicators_;
};

class TILCDValidation : public TILCDProperty {
 public:
  explicit TILCDValidation(TKuvoObject* owner);
  TILCDValidation(TKuvoObject* owner, std::string_view text, int32_t version);
  void Clear() override;
  std::string ToText() const override;
  // Appends the text's reviews (it does not clear first).
  void FromText(std::string_view text, int32_t version) override;
  // The "reviews" array into the object.
  void WriteToJSON(TJSONObjectSOAdapter& target) const override;
  void ReadFromJSON(TJSONObjectSOAdapter& source) override;
  void Notify(int32_t arg) override;
  // A new empty review with this validation as its owner; the caller owns it.
  virtual std::unique_ptr<TILCDReview> CreateReview();

  int32_t Count() const { return static_cast<int32_t>(reviews_.size()); }
  TILCDReview* GetReview(int32_t index) const;
  int32_t Add(std::unique_ptr<TILCDReview> review);
  void Delete(int32_t index);

 private:
  std::vector<std::unique_ptr<TILCDReview>> reviews_;
};

}  // namespace kuvo
