#include "platform/json/json_value.h"

#include <cassert>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace kuvo {

using Json = nlohmann::ordered_json;

struct TJsonValue::Node {
  explicit Node(TJsonKind k) : kind(k) {}
  ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  TJsonKind kind;
  bool boolean = false;
  bool is_unsigned = false;  // an integer above INT64_MAX, kept as its bit pattern
  int64_t integer = 0;
  double number = 0.0;
  std::string text;
  std::vector<std::pair<std::string, std::shared_ptr<Node>>> members;
  std::vector<std::shared_ptr<Node>> items;
  // Name -> position, built once an object grows large enough for linear
  // search to matter.
  std::unique_ptr<std::unordered_map<std::string, size_t>> index;
};

namespace {

using NodePtr = std::shared_ptr<TJsonValue::Node>;

constexpr size_t kIndexThreshold = 16;
const std::string kEmpty;

NodePtr MakeNode(TJsonKind kind) { return std::make_shared<TJsonValue::Node>(kind); }

size_t FindMember(TJsonValue::Node& node, std::string_view name) {
  auto& members = node.members;
  if (members.size() >= kIndexThreshold) {
    if (!node.index) {
      node.index = std::make_unique<std::unordered_map<std::string, size_t>>();
      for (size_t i = 0; i < members.size(); ++i) node.index->emplace(members[i].first, i);
    }
    auto it = node.index->find(std::string(name));
    return it == node.index->end() ? std::string::npos : it->second;
  }
  for (size_t i = 0; i < members.size(); ++i) {
    if (members[i].first == name) return i;
  }
  return std::string::npos;
}

void PutMember(TJsonValue::Node& node, std::string_view name, NodePtr value) {
  size_t pos = FindMember(node, name);
  if (pos != std::string::npos) {
    node.members[pos].second = std::move(value);
    return;
  }
  node.members.emplace_back(std::string(name), std::move(value));
  if (node.index) node.index->emplace(node.members.back().first, node.members.size() - 1);
}

// Builds the document tree straight from the parser's events, with an
// explicit stack, so that deep input cannot recurse.
class TreeBuilder : public nlohmann::json_sax<Json> {
 public:
  NodePtr root;

  bool null() override { return AddValue(MakeNode(TJsonKind::Null)); }
  bool boolean(bool val) override {
    auto n = MakeNode(TJsonKind::Boolean);
    n->boolean = val;
    return AddValue(std::move(n));
  }
  bool number_integer(number_integer_t val) override {
    auto n = MakeNode(TJsonKind::Integer);
    n->integer = val;
    return AddValue(std::move(n));
  }
  bool number_unsigned(number_unsigned_t val) override {
    auto n = MakeNode(TJsonKind::Integer);
    n->integer = static_cast<int64_t>(val);
    n->is_unsigned = val > static_cast<uint64_t>(INT64_MAX);
    return AddValue(std::move(n));
  }
  bool number_float(number_float_t val, const string_t&) override {
    auto n = MakeNode(TJsonKind::Double);
    n->number = val;
    return AddValue(std::move(n));
  }
  bool string(string_t& val) override {
    auto n = MakeNode(TJsonKind::String);
    n->text = std::move(val);
    return AddValue(std::move(n));
  }
  bool binary(binary_t&) override { return false; }  // not produced by the JSON reader
  bool start_object(std::size_t) override { return Open(MakeNode(TJsonKind::Object)); }
  bool key(string_t& val) override {
    key_ = std::move(val);
    return true;
  }
  bool end_object() override {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override { return Open(MakeNode(TJsonKind::Array)); }
  bool end_array() override {
    stack_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  bool AddValue(NodePtr node) {
    if (stack_.empty()) {
      root = std::move(node);
    } else if (stack_.back()->kind == TJsonKind::Object) {
      PutMember(*stack_.back(), key_, std::move(node));
    } else {
      stack_.back()->items.push_back(std::move(node));
    }
    return true;
  }
  bool Open(NodePtr node) {
    if (static_cast<int>(stack_.size()) >= TJsonValue::kMaxDepth) return false;
    TJsonValue::Node* raw = node.get();
    AddValue(std::move(node));
    stack_.push_back(raw);
    return true;
  }

  std::vector<TJsonValue::Node*> stack_;
  std::string key_;
};

Json ToJson(const TJsonValue::Node& node) {
  switch (node.kind) {
    case TJsonKind::Null:
      return Json();
    case TJsonKind::Boolean:
      return Json(node.boolean);
    case TJsonKind::Integer:
      if (node.is_unsigned) return Json(static_cast<uint64_t>(node.integer));
      return Json(node.integer);
    case TJsonKind::Double:
      return Json(node.number);
    case TJsonKind::String:
      return Json(node.text);
    case TJsonKind::Object: {
      Json obj = Json::object();
      for (const auto& [name, value] : node.members) obj[name] = ToJson(*value);
      return obj;
    }
    case TJsonKind::Array: {
      Json arr = Json::array();
      for (const auto& item : node.items) arr.push_back(ToJson(*item));
      return arr;
    }
  }
  return Json();
}

}  // namespace

// Frees nested containers iteratively: a deeply nested document would
// otherwise be destroyed by one recursive call per level.
TJsonValue::Node::~Node() {
  if (members.empty() && items.empty()) return;
  std::vector<NodePtr> pending;
  auto take_children = [&pending](Node& n) {
    for (auto& m : n.members) pending.push_back(std::move(m.second));
    for (auto& i : n.items) pending.push_back(std::move(i));
    n.members.clear();
    n.items.clear();
  };
  take_children(*this);
  while (!pending.empty()) {
    NodePtr n = std::move(pending.back());
    pending.pop_back();
    if (n && n.use_count() == 1) take_children(*n);
  }
}

TJsonValue TJsonValue::NewNull() { return TJsonValue(MakeNode(TJsonKind::Null)); }

TJsonValue TJsonValue::NewBoolean(bool value) {
  auto n = MakeNode(TJsonKind::Boolean);
  n->boolean = value;
  return TJsonValue(std::move(n));
}

TJsonValue TJsonValue::NewInteger(int64_t value) {
  auto n = MakeNode(TJsonKind::Integer);
  n->integer = value;
  return TJsonValue(std::move(n));
}

TJsonValue TJsonValue::NewDouble(double value) {
  auto n = MakeNode(TJsonKind::Double);
  n->number = value;
  return TJsonValue(std::move(n));
}

TJsonValue TJsonValue::NewString(std::string value) {
  auto n = MakeNode(TJsonKind::String);
  n->text = std::move(value);
  return TJsonValue(std::move(n));
}

TJsonValue TJsonValue::NewObject() { return TJsonValue(MakeNode(TJsonKind::Object)); }
TJsonValue TJsonValue::NewArray() { return TJsonValue(MakeNode(TJsonKind::Array)); }

TJsonValue TJsonValue::Parse(std::string_view text) {
  TreeBuilder builder;
  bool ok = false;
  try {
    ok = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json,
                         /*strict=*/true);
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok || !builder.root) return TJsonValue();
  return TJsonValue(std::move(builder.root));
}

TJsonKind TJsonValue::Kind() const {
  assert(node_ && "TJsonValue::Kind on a handle to nothing");
  return node_ ? node_->kind : TJsonKind::Null;
}

bool TJsonValue::AsBoolean() const {
  assert(node_ && node_->kind == TJsonKind::Boolean);
  return node_ && node_->boolean;
}

int64_t TJsonValue::AsInteger() const {
  assert(node_ && node_->kind == TJsonKind::Integer);
  return node_ ? node_->integer : 0;
}

double TJsonValue::AsDouble() const {
  assert(node_ && (node_->kind == TJsonKind::Double || node_->kind == TJsonKind::Integer));
  if (!node_) return 0.0;
  if (node_->kind == TJsonKind::Integer) {
    return node_->is_unsigned ? static_cast<double>(static_cast<uint64_t>(node_->integer))
                              : static_cast<double>(node_->integer);
  }
  return node_->number;
}

const std::string& TJsonValue::AsString() const {
  assert(node_ && node_->kind == TJsonKind::String);
  return node_ ? node_->text : kEmpty;
}

size_t TJsonValue::Count() const {
  if (!node_) return 0;
  if (node_->kind == TJsonKind::Object) return node_->members.size();
  if (node_->kind == TJsonKind::Array) return node_->items.size();
  return 0;
}

TJsonValue TJsonValue::Get(std::string_view name) const {
  if (!node_ || node_->kind != TJsonKind::Object) return TJsonValue();
  size_t pos = FindMember(*node_, name);
  if (pos == std::string::npos) return TJsonValue();
  return TJsonValue(node_->members[pos].second);
}

void TJsonValue::Put(std::string_view name, TJsonValue value) {
  assert(node_ && node_->kind == TJsonKind::Object && "Put needs an object");
  assert(value.node_ && "Put needs a value");
  if (!node_ || node_->kind != TJsonKind::Object) return;
  PutMember(*node_, name, value.node_ ? std::move(value.node_) : MakeNode(TJsonKind::Null));
}

const std::string& TJsonValue::MemberName(size_t index) const {
  assert(node_ && node_->kind == TJsonKind::Object && index < node_->members.size());
  return node_->members[index].first;
}

TJsonValue TJsonValue::MemberValue(size_t index) const {
  assert(node_ && node_->kind == TJsonKind::Object && index < node_->members.size());
  return TJsonValue(node_->members[index].second);
}

TJsonValue TJsonValue::Item(size_t index) const {
  assert(node_ && node_->kind == TJsonKind::Array && index < node_->items.size());
  return TJsonValue(node_->items[index]);
}

void TJsonValue::Append(TJsonValue value) {
  assert(node_ && node_->kind == TJsonKind::Array && "Append needs an array");
  assert(value.node_ && "Append needs a value");
  if (!node_ || node_->kind != TJsonKind::Array) return;
  node_->items.push_back(value.node_ ? std::move(value.node_) : MakeNode(TJsonKind::Null));
}

std::string TJsonValue::Dump(int indent, bool ascii) const {
  if (!node_) return std::string();
  return ToJson(*node_).dump(indent < 0 ? -1 : indent, ' ', ascii, Json::error_handler_t::replace);
}

}  // namespace kuvo
