/*
 * Keeps each message in two encodings, so handlers for Exception and for std::exception can both
 * read it, and builds a tree of otherwise empty classes whose ancestry decides how much a handler
 * catches.
 */
#pragma once
// The run time's exception classes: every error the VCL layer raises carries a
// UTF-16 message and derives from Exception.

#include <exception>
#include <string>

#include "runtime/text/ustring.h"

class Exception : public std::exception {
 public:
  explicit Exception(String message) : message_(std::move(message)), utf8_(runtime::ToUtf8(message_)) {}
  const String& Message() const { return message_; }
  const char* what() const noexcept override { return utf8_.c_str(); }

 private:
  // Must stay declared before utf8_, which is converted from this member after the constructor's
  // argument has been moved away.
  String message_;
  std::string utf8_;
};

// The inherited constructors let each class be thrown with just a message; the closing semicolon
// comes from the place of use.
#define VUV_DECLARE_EXCEPTION(Name, Base) \
  class Name : public Base {              \
   public:                                \
    using Base::Base;                     \
  }

VUV_DECLARE_EXCEPTION(EConvertError, Exception);
VUV_DECLARE_EXCEPTION(EPropertyError, Exception);
VUV_DECLARE_EXCEPTION(EPropertyConvertError, EPropertyError);
// Handlers for EConvertError catch this one too.
VUV_DECLARE_EXCEPTION(EVariantTypeCastError, EConvertError);
VUV_DECLARE_EXCEPTION(EListError, Exception);
VUV_DECLARE_EXCEPTION(EArgumentException, Exception);
VUV_DECLARE_EXCEPTION(EArgumentOutOfRangeException, EArgumentException);
VUV_DECLARE_EXCEPTION(EInvalidOperation, Exception);
VUV_DECLARE_EXCEPTION(EInvalidPointer, Exception);
VUV_DECLARE_EXCEPTION(EComponentError, Exception);
VUV_DECLARE_EXCEPTION(EStreamError, Exception);
VUV_DECLARE_EXCEPTION(EReadError, EStreamError);
VUV_DECLARE_EXCEPTION(EFOpenError, EStreamError);
VUV_DECLARE_EXCEPTION(EThread, Exception);
VUV_DECLARE_EXCEPTION(EOutOfMemory, Exception);
VUV_DECLARE_EXCEPTION(EJSONException, Exception);
