#include "foundation/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "foundation/errors.h"

namespace kuvo {

namespace {

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The decimal exponent of the leading significant digit of a normalised
// number text ("123.4e5" -> 7, "0.001" -> -3); 0 for a text without one.
long DecimalMagnitude(const std::string& norm) {
  size_t e = norm.find('e');
  std::string_view mantissa(norm.data(), e == std::string::npos ? norm.size() : e);
  long exponent = 0;
  if (e != std::string::npos) {
    std::string_view exp_text(norm.data() + e + 1, norm.size() - e - 1);
    bool negative = !exp_text.empty() && exp_text.front() == '-';
    if (!exp_text.empty() && (exp_text.front() == '-' || exp_text.front() == '+')) exp_text.remove_prefix(1);
    for (char c : exp_text) {
      exponent = exponent * 10 + (c - '0');
      if (exponent > 100000) break;  // far beyond any double either way
    }
    if (negative) exponent = -exponent;
  }
  size_t point = mantissa.find('.');
  std::string_view whole = mantissa.substr(0, point);
  while (!whole.empty() && whole.front() == '0') whole.remove_prefix(1);
  if (!whole.empty()) return exponent + static_cast<long>(whole.size()) - 1;
  if (point == std::string_view::npos) return 0;
  std::string_view fraction = mantissa.substr(point + 1);
  size_t zeros = 0;
  while (zeros < fraction.size() && fraction[zeros] == '0') ++zeros;
  if (zeros == fraction.size()) return 0;
  return exponent - static_cast<long>(zeros) - 1;
}

}  // namespace

std::string FloatToTextPrec(double value, int digits) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  if (value == 0) return "0";
  if (digits < 1) digits = 1;
  if (digits > 17) digits = 17;

  // Correctly rounded mantissa digits and decimal exponent.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, digits - 1);
  std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
  bool negative = sci.front() == '-';
  if (negative) sci.remove_prefix(1);
  size_t e_pos = sci.find('e');
  std::string mantissa;
  for (char c : sci.substr(0, e_pos))
    if (c != '.') mantissa.push_back(c);
  int exponent = 0;
  std::from_chars(sci.data() + e_pos + 1 + (sci[e_pos + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                  exponent);
  while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();

  std::string out;
  if (negative) out.push_back('-');
  bool fixed = std::fabs(value) >= 0.00001 && exponent < digits;
  if (fixed) {
    if (exponent < 0) {
      out += "0.";
      out.append(static_cast<size_t>(-exponent - 1), '0');
      out += mantissa;
    } else {
      size_t before = static_cast<size_t>(exponent) + 1;
      if (mantissa.size() <= before) {
        out += mantissa;
        out.append(before - mantissa.size(), '0');
      } else {
        out += mantissa.substr(0, before);
        out.push_back('.');
        out += mantissa.substr(before);
      }
    }
  } else {
    out.push_back(mantissa[0]);
    if (mantissa.size() > 1) {
      out.push_back('.');
      out += mantissa.substr(1);
    }
    out.push_back('E');
    out += std::to_string(exponent);
  }
  return out;
}

std::string FloatToText(double value) { return FloatToTextPrec(value, 15); }

std::string FloatToFixed(double value, int decimals) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (res.ec != std::errc()) return FloatToText(value);
  return std::string(buf, res.ptr);
}

std::string IntToText(int64_t value) {
  char digits[kIntCharsMax];
  return std::string(digits, IntToChars(digits, value));
}

namespace {

// Powers of ten that a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A plain decimal ("-12.75", "3", ".5", "5.") of at most 15 significant digits
// and at most 22 decimals: its digits as an integer and the power of ten are
// both exact doubles, so one correctly rounded division gives the same double
// as a full conversion. Anything else (exponents, more digits, other
// characters) answers nothing and takes the general way.
std::optional<double> PlainDecimal(std::string_view text, char decimal_mark) {
  constexpr int kMaxExactDigits = 15;
  constexpr int kMaxExactDecimals = 22;
  const char* p = text.data();
  const char* const end = p + text.size();
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  uint64_t mantissa = 0;
  int significant = 0;
  // Takes the digits from `p` on; false when there are too many significant
  // ones (leading zeros are not significant).
  const auto take_digits = [&]() {
    for (; p < end; ++p) {
      const auto digit = static_cast<uint64_t>(static_cast<unsigned char>(*p)) - '0';
      if (digit > 9) break;
      if (mantissa == 0 && digit == 0) continue;
      if (++significant > kMaxExactDigits) return false;
      mantissa = mantissa * 10 + digit;
    }
    return true;
  };
  const char* const integer_start = p;
  if (!take_digits()) return std::nullopt;
  bool digits = p != integer_start;
  int decimals = 0;
  if (p < end && *p == decimal_mark) {
    const char* const fraction_start = ++p;
    if (!take_digits()) return std::nullopt;
    decimals = static_cast<int>(p - fraction_start);
    digits = digits || decimals > 0;
  }
  if (p != end || !digits || decimals > kMaxExactDecimals) return std::nullopt;
  const double value = static_cast<double>(mantissa) / kExactPowersOfTen[decimals];
  return negative ? -value : value;
}

}  // namespace

namespace {

// The full conversion of a trimmed, non-empty text that is no plain decimal;
// kept out of line so that the plain way needs no frame for its buffer.
[[gnu::noinline]] std::optional<double> GeneralDecimal(std::string_view text, char decimal_mark) {
  std::string norm;
  norm.reserve(text.size());
  size_t i = 0;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
  }
  bool digits = false;
  bool mark = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      norm.push_back(c);
      digits = true;
    } else if (c == decimal_mark && !mark) {
      norm.push_back('.');
      mark = true;
    } else {
      break;
    }
  }
  if (!digits) return std::nullopt;
  if (i < text.size()) {
    if (text[i] != 'e' && text[i] != 'E') return std::nullopt;
    norm.push_back('e');
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) norm.push_back(text[i++]);
    size_t exp_start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') norm.push_back(text[i++]);
    if (i == exp_start || i != text.size()) return std::nullopt;
  }
  double value = 0;
  auto res = std::from_chars(norm.data(), norm.data() + norm.size(), value);
  if (res.ptr != norm.data() + norm.size()) return std::nullopt;
  if (res.ec == std::errc::result_out_of_range) {
    // Underflow reads as 0, overflow is no number. from_chars leaves the value
    // untouched then, so tell them apart by the decimal magnitude.
    if (DecimalMagnitude(norm) > 0) return std::nullopt;
    value = 0;
  } else if (res.ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

}  // namespace

std::optional<double> TryTextToFloat(std::string_view text, char decimal_mark) {
  text = TrimBlanks(text);
  if (text.empty()) return std::nullopt;
  if (const std::optional<double> plain = PlainDecimal(text, decimal_mark)) return plain;
  return GeneralDecimal(text, decimal_mark);
}

double TextToFloat(std::string_view text) {
  auto v = TryTextToFloat(text);
  if (!v) throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
  return *v;
}

std::optional<int64_t> TryTextToInt64(std::string_view text) {
  text = TrimBlanks(text);
  if (text.empty()) return std::nullopt;
  if (text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  int64_t value = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), value);
  if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<int32_t> TryTextToInt(std::string_view text) {
  auto v = TryTextToInt64(text);
  if (!v || *v < INT32_MIN || *v > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(*v);
}

int32_t TextToInt(std::string_view text) {
  auto v = TryTextToInt(text);
  if (!v) throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  return *v;
}

int32_t TextToIntDef(std::string_view text, int32_t def) { return TryTextToInt(text).value_or(def); }

namespace {

// The scientific form "d.dddE+ddd" with `digits` significant digits.
std::string FormatExponent(double value, int digits) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  digits = digits < 1 ? 1 : (digits > 17 ? 17 : digits);
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, digits - 1);
  std::string sci(buf, res.ptr);
  const size_t e = sci.find('e');
  std::string mantissa = sci.substr(0, e);
  int exponent = 0;
  std::string_view exp_text(sci.data() + e + 1, sci.size() - e - 1);
  if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  std::string digits_text = IntToText(exponent < 0 ? -exponent : exponent);
  while (digits_text.size() < 3) digits_text.insert(digits_text.begin(), '0');
  return mantissa + "E" + (exponent < 0 ? "-" : "+") + digits_text;
}

}  // namespace

std::string FormatPrecision(double value, std::string_view pattern) {
  std::string prefix;
  size_t p = 0;
  while (p < pattern.size()) {
    if (pattern[p] != '%') {
      prefix.push_back(pattern[p++]);
      continue;
    }
    if (p + 1 < pattern.size() && pattern[p + 1] == '%') {
      prefix.push_back('%');
      p += 2;
      continue;
    }
    break;
  }
  if (p >= pattern.size()) return FloatToText(value);

  // "%[-][width][.precision]type"
  size_t q = p + 1;
  bool left = false;
  if (q < pattern.size() && pattern[q] == '-') {
    left = true;
    ++q;
  }
  auto read_number = [&](int& number) {
    bool any = false;
    number = 0;
    while (q < pattern.size() && pattern[q] >= '0' && pattern[q] <= '9') {
      if (number < 1000) number = number * 10 + (pattern[q] - '0');
      ++q;
      any = true;
    }
    return any;
  };
  int width = 0;
  read_number(width);
  int precision = -1;
  if (q < pattern.size() && pattern[q] == '.') {
    ++q;
    if (!read_number(precision)) precision = 0;
  }
  if (q >= pattern.size()) return FloatToText(value);
  std::string number;
  switch (pattern[q]) {
    case 'g':
    case 'G':
      number = FloatToTextPrec(value, precision < 0 ? 15 : std::clamp(precision, 1, 17));
      break;
    case 'f':
    case 'F':
      number = FloatToFixed(value, precision < 0 ? 2 : (precision > 18 ? 18 : precision));
      break;
    case 'e':
    case 'E':
      number = FormatExponent(value, precision < 0 ? 15 : precision);
      break;
    default:
      return FloatToText(value);
  }
  if (static_cast<int>(number.size()) < width) {
    const std::string padding(static_cast<size_t>(width) - number.size(), ' ');
    number = left ? number + padding : padding + number;
  }
  std::string suffix;
  for (size_t r = q + 1; r < pattern.size(); ++r) {
    if (pattern[r] == '%' && r + 1 < pattern.size() && pattern[r + 1] == '%') ++r;
    suffix.push_back(pattern[r]);
  }
  return prefix + number + suffix;
}

}  // namespace kuvo
