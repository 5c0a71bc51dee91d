// MIME Base64 (standard alphabet, '=' padding) of texts and streams.
//
// Texts are taken as their UTF-8 bytes; decoding gives those bytes back.
// Encoded text is written in one line without line breaks; the decoder
// accepts white space (line breaks included) anywhere in its input.
//
// The decoder's error messages never quote the input (it may carry
// credentials or private data): a malformed text is described by its length
// in characters, an invalid character by that one character.
#pragma once

#include <string>
#include <string_view>

#include "foundation/errors.h"

namespace kuvo {

class TStream;

// A text that is no valid Base64.
KUVO_DECLARE_EXCEPTION(EBase64EncodingError, Exception);

std::string Base64EncodeStr(std::string_view text);
// The whole stream from position 0. Raises EArgumentException for nullptr ("aStream").
std::string Base64EncodeStream(TStream* stream);

// White space removed; then raises EBase64EncodingError with
// "Base64 encoding not valid "<N characters>"" when the length is no multiple
// of 4 or the '=' padding is misplaced, and with
// "Base64 Encoding contains an invalid character "%s"" for the first
// character outside the Base64 alphabet.
std::string Base64DecodeStr(std::string_view text);
// Decodes as Base64DecodeStr and writes the bytes at Dest's position.
// Raises EArgumentException for nullptr ("aDest"); nothing is written when
// the text is not valid.
void Base64DecodeToStream(std::string_view text, TStream* dest);

}  // namespace kuvo
