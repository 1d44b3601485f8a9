/*
 * Works out a parameter's default style from its location and checks the rules that link location,
 * style, schema and content. The admitted styles sit in a table with one row per location, which
 * validation searches by the text of `in`. Validation reads both the core model, which tells
 * whether a key was given, and the typed members, which hold the value. The checks run one after
 * another without an early return, so one parameter can yield several findings.
 */
#include "openapi/openapi/parameter.h"

#include <algorithm>
#include <iterator>

#include "openapi/openapi/media_type.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/validation_helpers.h"
#include "openapi/validation/validation.h"
#include "support/text/strings.h"

namespace openapi::openapi {

namespace v = validation;
using detail::AddFinding;
using detail::Present;

VANTOREL_RECORD(Parameter, "openapi.Parameter", VANTOREL_BASE(marshaller::Model<core::Parameter>, ""),
                VANTOREL_FIELD(Name, "key:name"), VANTOREL_FIELD(In, "key:in"),
                VANTOREL_FIELD(Description, "key:description"), VANTOREL_FIELD(Required, "key:required"),
                VANTOREL_FIELD(Deprecated, "key:deprecated"), VANTOREL_FIELD(AllowEmptyValue, "key:allowEmptyValue"),
                VANTOREL_FIELD(Style, "key:style"), VANTOREL_FIELD(Explode, "key:explode"),
                VANTOREL_FIELD(AllowReserved, "key:allowReserved"), VANTOREL_FIELD(Schema, "key:schema"),
                VANTOREL_FIELD(Content, "key:content"), VANTOREL_FIELD(Example, "key:example"),
                VANTOREL_FIELD(Examples, "key:examples"), VANTOREL_FIELD(Extensions, "key:extensions"));

namespace {

// The styles each location admits, in the order the message lists them, and the message.
struct LocationStyles {
  // Compared with the parameter's `in` as exact text, so letter case matters.
  std::string_view in;
  // Empty when the location takes no style, which makes any given style a finding.
  std::vector<std::string_view> styles;
  // A format with one `%s` for the joined styles, or a finished text without a placeholder when
  // `styles` is empty. The two must be changed together, since `Validate` picks the formatting
  // call by whether `styles` is empty.
  const char* message;
};
// Built on the first call and shared by later ones, hence the const reference.
const std::vector<LocationStyles>& StyleTable() {
  static const std::vector<LocationStyles> table = {
      {ParameterInPath,
       {SerializationStyleSimple, SerializationStyleLabel, SerializationStyleMatrix},
       "parameter.style must be one of [`%s`] for in=path"},
      {ParameterInQuery,
       {SerializationStyleForm, SerializationStyleSpaceDelimited, SerializationStylePipeDelimited,
        SerializationStyleDeepObject},
       "parameter.style must be one of [`%s`] for in=query"},
      {ParameterInHeader, {SerializationStyleSimple}, "parameter.style must be one of [`%s`] for in=header"},
      {ParameterInCookie, {SerializationStyleForm}, "parameter.style must be one of [`%s`] for in=cookie"},
      {ParameterInQueryString, {}, "parameter field style is not allowed for in=querystring"},
  };
  return table;
}

}  // namespace

// A given style is returned unchecked, even one the location does not admit: `in: path` with
// `style: form` yields "form", and `GetExplode` then yields true.
SerializationStyle Parameter::GetStyle() const {
  if (Style) return *Style;
  const std::string_view in = In;
  if (in == ParameterInPath || in == ParameterInHeader) return SerializationStyle(SerializationStyleSimple);
  if (in == ParameterInQuery || in == ParameterInCookie) return SerializationStyle(SerializationStyleForm);
  // Reached for `querystring` and for unknown locations. The empty style is not "form", so
  // `GetExplode` defaults to false for them.
  return SerializationStyle();
}

std::shared_ptr<extensions::Extensions> Parameter::GetExtensions() const {
  return Extensions ? Extensions : extensions::New();
}

std::vector<support::Error> Parameter::Validate(const support::Context& ctx, std::span<const v::Option> opts) {
  detail::Findings findings;
  // Used for two things: asking whether a key was given, and telling `AddFinding` which field a
  // finding belongs to.
  const core::Parameter* c = detail::CoreOf(*this);
  using P = core::Parameter;
  const std::string_view in = In;
  static constexpr std::string_view kLocations[] = {ParameterInQuery, ParameterInQueryString, ParameterInHeader,
                                                    ParameterInPath, ParameterInCookie};
  // An empty `in`, given or missing, names no location.
  if (std::find(std::begin(kLocations), std::end(kLocations), in) == std::end(kLocations)) {
    AddFinding(findings, v::RuleValidationAllowedValues,
               support::Errorf("parameter.in must be one of [`%s`]", support::text::Join(kLocations, ", ")), c, &P::In);
  }
  // A null `required` is not true.
  if (in == ParameterInPath && !Required.value_or(false))
    AddFinding(findings, v::RuleValidationRequiredField, support::New("`parameter.in=path` requires `required=true`"),
               c, &P::Required);
  // Presence counts, not the value: `allowEmptyValue: false` on a header is reported too.
  if (Present(c, &P::AllowEmptyValue) && in != ParameterInQuery)
    AddFinding(findings, v::RuleValidationAllowedValues,
               support::New("`parameter.allowEmptyValue` is only valid for `in=query`"), c, &P::AllowEmptyValue);
  if (Present(c, &P::Style)) {
    // An unknown location matches no row, so `in: PATH` with `style: form` gets the finding about
    // `in` but none about the style.
    for (const auto& row : StyleTable()) {
      if (row.in != in) continue;
      // A null `style` is admitted nowhere.
      const bool admitted =
          Style && std::find(row.styles.begin(), row.styles.end(), std::string_view(*Style)) != row.styles.end();
      // For `querystring` the row has no styles, so nothing is admitted and the message is used as
      // it stands. For `in: query` with `style: simple` the message is filled with "form,
      // spaceDelimited, pipeDelimited, deepObject".
      if (!admitted)
        AddFinding(findings, v::RuleValidationAllowedValues,
                   row.styles.empty() ? support::New(row.message) : support::Errorf(row.message, support::text::Join(row.styles, ", ")),
                   c, &P::Style);
    }
  }
  if (Present(c, &P::Schema)) {
    // Under `querystring` the schema is reported as misplaced and its own content is not
    // validated.
    if (in == ParameterInQueryString)
      AddFinding(findings, v::RuleValidationAllowedValues,
                 support::New("`parameter.schema` is not allowed for `in=querystring`"), c, &P::Schema);
    else if (Schema)
      detail::Append(findings, Schema->Validate(ctx, opts));
  }
  // A count other than one covers both `content: {}` and two media types. The second branch is
  // also reached when there is exactly one entry, so it has to test for null `Content` again; a
  // missing `content` is a finding only for `querystring`.
  if (Present(c, &P::Content) && Content && Content->Len() != 1)
    AddFinding(findings, v::RuleValidationAllowedValues, support::New("`parameter.content` must have exactly one entry"),
               c, &P::Content);
  else if (!Content && in == ParameterInQueryString)
    AddFinding(findings, v::RuleValidationRequiredField,
               support::New("`parameter.content` is required for `in=querystring`"), c, &P::Content);
  // Runs even after a wrong count, so faults inside the entries are reported beside it.
  ValidateContent(Content.get(), ctx, opts, findings);
  ValidateEntries(Examples.get(), ctx, opts, findings);
  // Comes last because it needs the complete list of findings.
  detail::SetValidity(Valid, c, findings);
  return findings;
}

}  // namespace openapi::openapi
