/*
 * Asks the user for OpenAPI documents, overlays and an output path, checks the answers, and turns
 * them into workflow sources. Small builders return inputs or groups bound to the caller's strings
 * and flags; the flows for a new and an existing source put these into forms, run them, then read
 * the bound variables. Hide functions look at those variables to decide which questions appear, so
 * the variables must outlive the form. Locations are checked as a URL or a local file, and a
 * remote one may be probed to see whether to ask for an authentication header. A finished source
 * is validated before it is returned.
 */
#include "cli/internal/prompts/sources.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "cli/internal/charm/charm.h"
#include "cli/internal/charm/theme.h"
#include "support/http/http.h"

namespace cli::prompts {

namespace term = support::term;
namespace wf = config::workflow;
namespace stdfs = std::filesystem;

// One list drives both the file suggestions and the extension check, so a format added here
// reaches both. Entries carry their leading dot because they are compared with a file's extension
// as a whole. The static is built on first use and lives until exit, so callers may hold the
// reference.
const std::vector<std::string>& DocumentFileExtensions() {
  static const std::vector<std::string> exts{".yaml", ".yml", ".json"};
  return exts;
}

namespace {

// Holds the replaceable probe used by needsRemoteAuthentication. It starts empty, which means the
// default HTTP probe applies. Returning a reference lets SetRemoteCheck swap the stored function
// in place.
RemoteCheck& InstalledCheck() {
  static RemoteCheck check;
  return check;
}

// Returns true when the user should be asked about authentication. Any status outside 200 to 299
// counts, so 401 and 404 both give true while 204 gives false.
bool DefaultRemoteCheck(const std::string& location) {
  support::http::Client client;
  auto res = client.Get(location);
  // With no response at all the answer is unknown, so the question is asked rather than skipped.
  if (!res) return true;
  return res->StatusCode < 200 || res->StatusCode > 299;
}

// The lambda takes an unsigned char because std::tolower has undefined behaviour for negative
// values, which a plain char can hold for non-ASCII bytes.
std::string LowerText(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool ContainsWhitespace(std::string_view s) {
  return s.find_first_of(" \t\n") != std::string_view::npos;
}

}  // namespace

// Installs a probe and hands back the previous one, so a caller can restore it by passing the
// result in again. Passing an empty function brings the default probe back.
RemoteCheck SetRemoteCheck(RemoteCheck check) {
  RemoteCheck old = std::move(InstalledCheck());
  InstalledCheck() = std::move(check);
  return old;
}

// Runs the cheap local tests first, so the network is reached only for an absolute URL that is not
// also a readable local file. Hide functions call this, so it can run while a form is being shown
// and must cope with an empty or half-typed location; both unparsable and relative text give
// false.
bool needsRemoteAuthentication(const std::string& location) {
  if (location.empty()) return false;
  if (std::ifstream(location).good()) return false;
  auto u = support::url::Parse(location);
  if (!u || !u->IsAbs()) return false;
  // The condition tests whether a function is installed, not its result; an empty one falls
  // through to the default probe.
  if (const RemoteCheck& check = InstalledCheck()) return check(location);
  return DefaultRemoteCheck(location);
}

// Joins items for an error message, with commas between all but the last, which follows "or". For
// .yaml, .yml and .json the result is ".yaml, .yml or .json"; two items give "a or b", one is
// returned as it is, and none gives an empty string.
std::string EnglishSeries(const std::vector<std::string>& items) {
  if (items.empty()) return "";
  if (items.size() == 1) return items[0];
  std::string out;
  // Stops one short of the end because the last item is appended after the loop. The bound is
  // written as i + 1 < size so that nothing is subtracted from an unsigned size.
  for (std::size_t i = 0; i + 1 < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += items[i];
  }
  return out + " or " + items.back();
}

// A check on form only; the host is never contacted. It accepts just http and https, and wants a
// dotted host, so "example.com" passes while "localhost" has a single part and is refused. An
// empty Error means the URL is accepted.
support::Error validateURL(const support::url::URL& u) {
  const support::Error bad = support::New("please provide a valid URL");
  if (u.Scheme != "http" && u.Scheme != "https") return bad;
  std::string host = u.Host;
  if (!u.Port.empty()) host += ":" + u.Port;
  if (host.empty()) return bad;
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Splits on dots and keeps empty pieces, so "example." gives "example" and "". The last piece is
  // pushed before the loop ends, which means parts is never empty.
  while (true) {
    std::size_t dot = host.find('.', start);
    parts.push_back(host.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  if (parts.size() < 2) return bad;
  // With exactly two parts the second must be longer than one character, so an unfinished
  // "example.c" or "example." is refused. Hosts with three or more parts skip this test.
  if (parts.size() == 2 && parts[1].size() <= 1) return bad;
  return {};
}

// Tests run from the most basic problem to the most specific, so the user reads about a missing
// file or a directory before hearing about its extension. Relative paths are resolved against the
// current directory.
support::Error validateFilePath(std::string_view value, const std::vector<std::string>& extensions) {
  // The shell expands "~", not the file system calls, so such a path would otherwise be looked up
  // as a directory literally named "~".
  if (value.starts_with("~/")) return support::New("~ paths are not permitted. Please provide the exact path to your file");
  std::error_code ec;
  stdfs::path abs = stdfs::absolute(stdfs::path(std::string(value)), ec);
  if (ec) return support::New("please provide a valid file path");
  struct stat st {};
  if (::stat(abs.c_str(), &st) != 0) {
    // ENOTDIR means that a middle part of the path is a plain file, as in "api.yaml/x", so for the
    // user the file does not exist either. Other failures, such as a denied permission, get the
    // general message.
    if (errno == ENOENT || errno == ENOTDIR) return support::New("file does not exist");
    return support::New("please provide a valid file path");
  }
  if (S_ISDIR(st.st_mode)) return support::New("path is a directory, not a file");
  // Both sides are lowered before comparing, so "API.YAML" matches ".yaml".
  std::string ext = LowerText(wf::detail::Extension(value));
  for (const std::string& allowed : extensions) {
    if (ext == LowerText(allowed)) return {};
  }
  return support::Errorf("file extension '%s' is invalid. Valid extensions are %s", ext, EnglishSeries(extensions));
}

// The scheme decides which check applies. "specs/api.yaml" has none and is checked as a file; text
// with any scheme goes to validateURL, so "ftp" is refused there and never tried as a path.
support::Error validateDocumentLocation(std::string_view value, const std::vector<std::string>& extensions) {
  auto u = support::url::Parse(value);
  if (!u) return support::New("please provide a valid URL");
  if (!u->Scheme.empty()) return validateURL(*u);
  return validateFilePath(value, extensions);
}

// Blank input is settled here, before the location checks, because an empty string is neither a
// URL nor a file. With allowBlank it is a valid answer, which getOASLocation presents as choosing
// the sample.
support::Error validateOpenApiFileLocation(std::string_view value, bool allowBlank) {
  if (value.empty()) {
    if (allowBlank) return {};
    return support::New("please provide a valid file path");
  }
  return validateDocumentLocation(value, DocumentFileExtensions());
}

namespace {

// The files of the current directory, then of a typed directory, with document extensions.
void AddDocumentSuggestions(term::Input& input) {
  input.SuggestionsFunc([](const std::string& typed) {
    if (typed.empty()) return charm::SchemaFilesInCurrentDir("", DocumentFileExtensions());
    return charm::SuggestionCallback({.FileExtensions = DocumentFileExtensions()})(typed);
  });
}

}  // namespace

// Returns null when the location is already filled in, which tells the caller there is nothing to
// ask. A caller that puts the result straight into a group must therefore pass an empty string.
// The input writes through the pointer, so the string must outlive the form.
std::shared_ptr<term::Input> oasLocationPrompt(std::string* location, bool allowBlank) {
  if (!location->empty()) return nullptr;
  auto input = charm::NewInput(location);
  input->Title("OpenAPI Document Location").Placeholder("local file path or remote file reference");
  AddDocumentSuggestions(*input);
  // allowBlank is captured by value because the validator runs after this function has returned.
  // Surrounding whitespace is ignored for the check, so input made only of spaces is treated as
  // blank.
  input->Validate([allowBlank](const std::string& v) {
    std::string_view t = v;
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
    return validateOpenApiFileLocation(t, allowBlank);
  });
  return input;
}

// Builds two linked groups: a yes/no question shown only when the location seems to need
// authentication, and a header-name input shown only after a yes. Both pointers must stay valid
// while the form runs, since the location is read again whenever the first hide function is
// called. That lets these groups share a form with the input that fills the location.
std::vector<std::shared_ptr<term::Group>> getRemoteAuthenticationPrompts(std::string* location, std::string* header) {
  // The answer lives on the heap because it must survive this function's return. The prompt gets
  // only a raw pointer to it; the hide functions hold the shared ownership.
  auto requires_ = std::make_shared<bool>(false);
  auto confirm = charm::NewBranchPrompt("Does this remote file require authentication?", "", requires_.get());
  // requires_ is captured though the body does not use it: the copy keeps the flag alive for as
  // long as this prompt, which writes to it, keeps its hide function.
  confirm->WithHideFunc([location, requires_] { return !needsRemoteAuthentication(*location); });
  auto input = charm::NewInput(header);
  input->Title("What is the name of your authentication header?")
      .Description("The value for this header will be fetched from the secret $OPENAPI_DOC_AUTH_TOKEN\n")
      .Placeholder("x-auth-token");
  auto headerGroup = term::NewGroup({input});
  headerGroup->WithHideFunc([requires_] { return !*requires_; });
  return {confirm, headerGroup};
}

// Returns null when a name is already set, as oasLocationPrompt does. The validator captures the
// workflow by reference, so the workflow must outlive the input.
std::shared_ptr<term::Input> sourceNamePrompt(const wf::Workflow& workflow, std::string* name) {
  if (!name->empty()) return nullptr;
  auto input = charm::WithInline(charm::NewInput(name));
  input->Title("What is a good name for this source document?").Placeholder("source-name");
  input->Validate([&workflow](const std::string& raw) -> support::Error {
    std::string v = raw;
    // For text made only of whitespace, find_first_not_of gives npos and this erases everything.
    // The next line then computes npos + 1, which wraps to 0, and erasing from 0 on an empty
    // string is valid.
    v.erase(0, v.find_first_not_of(" \t\n\r"));
    v.erase(v.find_last_not_of(" \t\n\r") + 1);
    if (v.empty()) return support::New("a source name must be provided");
    if (v.find(' ') != std::string::npos) return support::New("a source name must not contain spaces");
    // Source names are the keys of the workflow's Sources, so a name already in use is refused
    // here.
    if (workflow.Sources.contains(v)) return support::Errorf("a source with the name %s already exists", v);
    return {};
  });
  return input;
}

// Returns the overlay location group followed by the authentication groups for that same location.
// The first group depends on addOverlay; the others need no such test, because an overlay location
// left empty never needs authentication and keeps them hidden.
std::vector<std::shared_ptr<term::Group>> getOverlayPrompts(bool* addOverlay, std::string* overlayLocation,
                                                             std::string* overlayHeader) {
  auto input = charm::WithInline(charm::NewInput(overlayLocation));
  input->Title("What is the location of your Overlay file?").Placeholder("local file path or remote file reference.");
  AddDocumentSuggestions(*input);
  auto group = term::NewGroup({input});
  group->WithHideFunc([addOverlay] { return !*addOverlay; });
  std::vector<std::shared_ptr<term::Group>> out{group};
  for (auto& g : getRemoteAuthenticationPrompts(overlayLocation, overlayHeader)) out.push_back(g);
  return out;
}

// Fills in location and authHeader, asking only for what is missing: a location given beforehand
// skips the first prompt. The location is settled before the authentication form is built. A blank
// location, possible with allowBlank, hides the authentication questions, and authHeader then
// keeps the value it came with.
support::Error getOASLocation(std::string* location, std::string* authHeader, bool allowBlank) {
  if (auto input = oasLocationPrompt(location, allowBlank)) {
    if (allowBlank) input->Description("Leave blank to use a sample spec\n");
    if (support::Error err = charm::Execute(input)) return err;
  }
  auto groups = getRemoteAuthenticationPrompts(location, authHeader);
  auto form = charm::NewForm(std::make_shared<term::Form>(groups), {charm::WithTitle("Looks like your document requires authentication")});
  auto run = form.ExecuteForm();
  if (!run) return run.error();
  return {};
}

// Turns a location and an optional header name into a workflow document. With validate set the
// document is checked on its own; PromptForNewSource passes false because it validates the
// finished source instead.
support::Result<wf::Document> formatDocument(std::string_view location, std::string_view header, bool validate) {
  std::string loc(location);
  // A web page link to a GitHub file is rewritten to its raw form, so that the location yields the
  // file and not an HTML page. The second test skips a location where the raw host already stands
  // at the same position.
  if (std::size_t at = loc.find(kGithubHost); at != std::string::npos && loc.find(kGithubRawHost) != at) {
    loc.replace(at, kGithubHost.size(), kGithubRawHost);
    // Drops the page-only segment: "org/repo/blob/main/a.yaml" becomes "org/repo/main/a.yaml". The
    // 6 is the length of "/blob/", and only the first occurrence is replaced.
    if (std::size_t blob = loc.find("/blob/"); blob != std::string::npos) loc.replace(blob, 6, "/");
  }
  wf::Document doc;
  doc.Location = wf::LocationString(loc);
  // Only the header's name and the name of the secret are stored; the token itself is not part of
  // the document. An empty header leaves Auth unset.
  if (!header.empty()) doc.Auth = wf::Auth{.Header = std::string(header), .Secret = std::string(kDocAuthSecret)};
  if (validate) {
    if (support::Error err = doc.Validate()) return std::unexpected(support::Errorf("failed to validate new document: %w", err));
  }
  return doc;
}

// Expands a short registry name to a full location and returns anything else unchanged, so it can
// be applied to any location. With organisation "acme" and workspace "main", "petstore" becomes
// the registry host plus "/acme/main/petstore@latest". A name of three parts already has its
// organisation and workspace, and gains only the host and, if needed, the default reference.
std::string expandRegistryShorthand(std::string_view value, std::string_view orgSlug, std::string_view workspaceSlug) {
  const std::string unchanged(value);
  // Full registry locations, URLs, paths and document file names are ruled out first, because a
  // bare "api.yaml" would otherwise look like a one-part name.
  if (value.starts_with(wf::kRegistryHost) || value.starts_with("http://") || value.starts_with("https://") ||
      value.starts_with(".") || value.starts_with("/") || value.ends_with(".yaml") || value.ends_with(".yml") ||
      value.ends_with(".json")) {
    return unchanged;
  }
  std::string name, ref;
  // An "@" takes precedence over a colon. The reference keeps its separator, so "petstore:v1"
  // splits into "petstore" and ":v1" and can be joined again without knowing which separator was
  // used.
  if (std::size_t at = value.find('@'); at != std::string_view::npos) {
    name = value.substr(0, at);
    ref = value.substr(at);
  } else if (std::size_t colon = value.rfind(':'); colon != std::string_view::npos) {
    name = value.substr(0, colon);
    ref = value.substr(colon);
  } else {
    name = unchanged;
    ref = "@latest";
  }
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t slash = name.find('/', start);
    parts.push_back(name.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  for (const std::string& p : parts) {
    // An empty part comes from a doubled, leading or trailing slash, or from a value that begins
    // with the reference separator. Such text is not a registry name and is left as it was.
    if (p.empty() || ContainsWhitespace(p)) return unchanged;
  }
  const std::string host(wf::kRegistryHost);
  // A one-part name can be completed only when both slugs are known. Without them, and for two or
  // more than three parts, the value falls through to the unchanged return.
  if (parts.size() == 1 && !orgSlug.empty() && !workspaceSlug.empty()) {
    return host + "/" + std::string(orgSlug) + "/" + std::string(workspaceSlug) + "/" + name + ref;
  }
  if (parts.size() == 3) return host + "/" + name + ref;
  return unchanged;
}

// Asks for the name, then the main document, then the overlay and output in a single form, and
// builds the source only after every prompt has succeeded. A prompt error returns at once and the
// workflow is never changed; adding the new source to it is left to the caller.
support::Result<NewSource> PromptForNewSource(const wf::Workflow& workflow) {
  NewSource out;
  if (auto name = sourceNamePrompt(workflow, &out.Name)) {
    if (support::Error err = charm::Execute(name, {charm::WithNoSpaces()})) return std::unexpected(err);
  }
  std::string location, header;
  if (support::Error err = getOASLocation(&location, &header, false)) return std::unexpected(err);

  bool addOverlay = false;
  std::string overlayLocation, overlayHeader, output;
  std::vector<std::shared_ptr<term::Group>> groups{
      charm::NewBranchPrompt("Would you like to add an overlay file to this source?", "", &addOverlay)};
  for (auto& g : getOverlayPrompts(&addOverlay, &overlayLocation, &overlayHeader)) groups.push_back(g);
  auto outInput = charm::WithInline(charm::NewInput(&output));
  outInput->Title("Optionally provide an output location for your build source file:").Placeholder("output.yaml");
  AddDocumentSuggestions(*outInput);
  auto outGroup = term::NewGroup({outInput});
  // The output question depends on the overlay location, not on the yes/no answer, so it appears
  // only once there is a second document to combine with the first. The reference capture works
  // because the form runs inside this function.
  outGroup->WithHideFunc([&overlayLocation] { return overlayLocation.empty(); });
  groups.push_back(outGroup);
  auto form = charm::NewForm(std::make_shared<term::Form>(groups),
                             {charm::WithTitle("Let's set up a new source for your workflow."),
                              charm::WithDescription("A source is a compiled set of OpenAPI specs and overlays that are used as the "
                                                     "input for a SDK generation.")});
  if (auto run = form.ExecuteForm(); !run) return std::unexpected(run.error());

  auto doc = formatDocument(location, header, false);
  if (!doc) return std::unexpected(doc.error());
  out.Source.Inputs.push_back(*doc);
  // The location decides whether an overlay is added, so answering yes but leaving the location
  // empty adds none.
  if (!overlayLocation.empty()) {
    auto overlayDoc = formatDocument(overlayLocation, overlayHeader, false);
    if (!overlayDoc) return std::unexpected(overlayDoc.error());
    wf::Overlay overlay;
    overlay.Document = *overlayDoc;
    out.Source.Overlays.push_back(std::move(overlay));
  }
  // Output is optional, so a blank answer leaves it unset and does not store an empty string.
  if (!output.empty()) out.Source.Output = output;
  if (support::Error err = out.Source.Validate()) return std::unexpected(support::Errorf("failed to validate source: %w", err));
  return out;
}

// Edits the caller's source in place and also returns a copy of it. Either one existing document
// is replaced or new ones are added; overlays and the output path follow. Changes are made as each
// form completes, so an error in a later step leaves the earlier ones in the caller's source.
support::Result<wf::Source> AddToSource(std::string_view name, wf::Source& source) {
  const std::string modify = "Let's modify the source " + std::string(name);
  const std::string addTo = "Let's add to the source " + std::string(name);
  std::vector<term::Option> choices;
  for (const wf::Document& d : source.Inputs) choices.push_back({charm::FormatEditOption(d.Location.str()), d.Location.str()});
  choices.push_back({charm::FormatNewOption("New Document"), "new document"});
  // Preselects the first entry: the first existing document, or "new document" when the source has
  // no inputs. The same text is compared below to choose the branch.
  std::string chosen = choices.front().Value;
  {
    auto form = charm::NewForm(
        std::make_shared<term::Form>(std::vector{charm::NewSelectPrompt(
            "Would you like to modify the location of an existing OpenAPI document or add a new one?", "", choices, &chosen)}),
        {charm::WithTitle(modify)});
    if (auto run = form.ExecuteForm(); !run) return std::unexpected(run.error());
  }

  if (chosen != "new document") {
    // The input starts with the current location, so the user edits it and does not retype it.
    // chosen keeps the old value, which is needed afterwards to find the entry to replace.
    std::string location = chosen, header;
    auto input = charm::NewInput(&location);
    input->Title("What is the location of your OpenAPI document?\n").Placeholder("local file path or remote file reference.");
    AddDocumentSuggestions(*input);
    std::vector<std::shared_ptr<term::Group>> groups{term::NewGroup({input})};
    for (auto& g : getRemoteAuthenticationPrompts(&location, &header)) groups.push_back(g);
    auto form = charm::NewForm(std::make_shared<term::Form>(groups), {charm::WithTitle(modify)});
    if (auto run = form.ExecuteForm(); !run) return std::unexpected(run.error());
    for (wf::Document& d : source.Inputs) {
      if (d.Location.str() != chosen) continue;
      // Building a fresh document means the old authentication is not carried over: if no header
      // is entered, the replacement has none. Only the first input with the chosen location is
      // replaced.
      wf::Document replaced;
      replaced.Location = wf::LocationString(location);
      if (!header.empty()) replaced.Auth = wf::Auth{.Header = header, .Secret = std::string(kDocAuthSecret)};
      d = std::move(replaced);
      break;
    }
  } else {
    bool another = true;
    while (another) {
      // Reset on each pass, so the loop continues only if the user says yes again. The location
      // and header are also new each time, which guarantees that oasLocationPrompt returns an
      // input and not null.
      another = false;
      std::string location, header;
      std::vector<std::shared_ptr<term::Group>> groups{term::NewGroup({oasLocationPrompt(&location, false)})};
      for (auto& g : getRemoteAuthenticationPrompts(&location, &header)) groups.push_back(g);
      groups.push_back(charm::NewBranchPrompt("Would you like to add another openapi file to this source?", "", &another));
      auto form = charm::NewForm(std::make_shared<term::Form>(groups), {charm::WithTitle(addTo)});
      if (auto run = form.ExecuteForm(); !run) return std::unexpected(run.error());
      // Each document is validated before it is added, so a bad one stops the flow without
      // entering the list.
      auto doc = formatDocument(location, header, true);
      if (!doc) return std::unexpected(doc.error());
      source.Inputs.push_back(*doc);
    }
  }

  bool addOverlay = false;
  {
    auto form = charm::NewForm(std::make_shared<term::Form>(std::vector{charm::NewBranchPrompt(
                                   "Would you like to add an overlay file to this source?", "", &addOverlay)}),
                               {charm::WithTitle(addTo)});
    if (auto run = form.ExecuteForm(); !run) return std::unexpected(run.error());
  }
  while (addOverlay) {
    // The user has already agreed to an overlay, so this fixed flag keeps the location group
    // visible. It is declared inside the loop but outlives the form that reads it.
    bool always = true;
    std::string location, header;
    auto groups = getOverlayPrompts(&always, &location, &header);
    bool another = false;
    groups.push_back(charm::NewBranchPrompt("Would you like to add another overlay file to this source?", "", &another));
    auto form = charm::NewForm(std::make_shared<term::Form>(groups), {charm::WithTitle(addTo)});
    if (auto run = form.ExecuteForm(); !run) return std::unexpected(run.error());
    auto doc = formatDocument(location, header, true);
    if (!doc) return std::unexpected(doc.error());
    wf::Overlay overlay;
    overlay.Document = *doc;
    source.Overlays.push_back(std::move(overlay));
    // Carries the answer to the last question into the loop condition; a no ends the loop after
    // the current overlay has been stored.
    addOverlay = another;
  }

  // An output path is asked for only when there is something to combine: one input and one overlay
  // make 2 and prompt, while a single input does not.
  if (source.Inputs.size() + source.Overlays.size() > 1) {
    const std::string start = source.Output.value_or("");
    std::string output = start;
    auto input = charm::WithInline(charm::NewInput(&output));
    input->Title("Optionally provide an output location for your build source file:");
    AddDocumentSuggestions(*input);
    if (support::Error err = charm::Execute(input, {charm::WithTitle(modify)})) return std::unexpected(err);
    // Written only when the text changed, so an output that was never set stays unset after a
    // blank answer and does not become an empty string.
    if (output != start) source.Output = output;
  }
  if (support::Error err = source.Validate()) return std::unexpected(support::Errorf("failed to validate source: %w", err));
  return source;
}

}  // namespace cli::prompts
