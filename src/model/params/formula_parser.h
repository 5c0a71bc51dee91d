// The display form of formulas: the infix text users read and type, its
// writer (TKuvoToken::GetText) and its parser.
//
// Grammar (blanks may stand before every token; a blank is the space):
//   formula     sum, then only blanks
//   sum         term { ("+" | "-") term }                 left-associative
//   term        factor { ("*" | "/") factor }             left-associative
//   factor      ( "(" sum ")" | number | call | parameter ) [ "^" factor ]
//   call        name "(" arguments ")"
//   condition   or-cond { "and" or-cond }                 ("or" binds tighter)
//   or-cond     comparison { "or" comparison }
//   comparison  "(" condition ")" | sum relop sum         relop: > < = <> >= <=
// Conditions exist only as the first argument of "if" ("wenn"). The
// arguments of "f_q_convert" ("f_g_umrech") are a flow and two quantities,
// those of "vf_separation" pairs of a quantity and a sum; between them any one
// non-blank character separates (the writer puts ";"). Other functions take
// sums separated by ";". A leading sign belongs to a number: 2*-3 and a--3
// are valid, -a is not. Function names and "and"/"or" are compared without
// regard to case. Parentheses the user wrote become code-5 tokens, so the
// writer shows them again and adds no others.
//
// Like the stored form, the display form is relative to the evaluation
// context: callers push the object that owns the formula first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/params/formula_token.h"

namespace kuvo {

class TKuvoRootObject;

// Parses display text in the current evaluation context. An empty text gives
// no token and 0. Error codes: 1 syntax (also a name that is no function, a
// wrong argument count, a flow or quantity that is not found, characters
// after the formula), 3 a number that does not convert, 4 no evaluation
// context, 5 a parameter whose owner cannot be resolved. On error no token is
// handed out, except for characters after a complete formula: the result is
// then 1 and the tree of the part read is still handed out. A formula whose
// tree would be deeper than kMaxFormulaDepth gives 1. A flow or
// quantity that is not found shows the warning "No matches found: "%s".".
int32_t ParseInfixFormula(std::string_view text, TKuvoTokenPtr& token);

// How an owner is named in the display form: a model object by its unique
// name; an instance object of a plan by its plan's unique name and "." (left
// out when the context is that plan or an instance of it), then a process
// instance's reference name, a flow instance's flow (or its caption without
// flow), anything else "Error_unknown_object". Anything else: empty.
std::string ObjectReferenceDisplayText(TKuvoRootObject* object);

// The name or text of a flow or quantity argument at `pos` (1-based; moved
// behind it): a quoted text (quotes kept) or a dotted name, with a "." and
// digits after it (an ambiguity index) appended.
std::string ScanObjectName(std::string_view text, size_t& pos);

// The object a flow or quantity argument names (kind: the short type id, 4
// flows, 5 quantities), and the object in whose terms it is named (nil when
// none), looked up from the evaluation context. Nil when nothing matches.
TKuvoRootObject* FindReferencedObject(std::string_view name, int32_t kind, TKuvoRootObject*& owner);

}  // namespace kuvo
