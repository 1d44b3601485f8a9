// Package server is the mock server's runtime: it matches a request to an operation of the
// document by method and path template, checks the credentials, the required parameters and
// the body's content type, and answers with the operation's first success response (its
// example, else a value made from its schema), logging every request.
package server

import (
	"bytes"
	"encoding/json"
	"fmt"
	"io"
	"mime"
	"net/http"
	"net/url"
	"regexp"
	"sort"
	"strconv"
	"strings"
)

// The most of a request body the JSON check reads; the rest is read and dropped.
const maxLoggedBody = 1 << 20

// Server answers the operations of the document.
type Server struct {
	routes    []*route
	types     map[string]*Shape
	basePaths []string
	log       *requestLog
	// secretNames are the query and header names of credentials, masked in the log.
	secretNames map[string]bool
}

type route struct {
	op       *Operation
	pattern  *regexp.Regexp
	names    []string
	literals int
}

// New makes the server of the operations, the named types they refer to and the path
// prefixes of the document's servers (requests may carry one before an operation's path).
func New(ops []*Operation, types map[string]*Shape, basePaths []string) (*Server, error) {
	s := &Server{types: types, log: newRequestLog(1000), secretNames: map[string]bool{
		"authorization": true, "cookie": true, "proxy-authorization": true,
	}}
	for _, op := range ops {
		pattern, names, literals, err := compileTemplate(op.Path)
		if err != nil {
			return nil, fmt.Errorf("operation %q: path %q: %w", op.ID, op.Path, err)
		}
		s.routes = append(s.routes, &route{op: op, pattern: pattern, names: names, literals: literals})
		for _, alternative := range op.Security {
			for _, scheme := range alternative {
				if scheme.Kind == "apiKey" && scheme.Name != "" {
					s.secretNames[strings.ToLower(scheme.Name)] = true
				}
			}
		}
	}
	// The most specific template first: more fixed text, then fewer parameters.
	sort.SliceStable(s.routes, func(i, j int) bool {
		if s.routes[i].literals != s.routes[j].literals {
			return s.routes[i].literals > s.routes[j].literals
		}
		return len(s.routes[i].names) < len(s.routes[j].names)
	})
	for _, p := range basePaths {
		p = strings.TrimRight(p, "/")
		if p != "" && strings.HasPrefix(p, "/") {
			s.basePaths = append(s.basePaths, p)
		}
	}
	sort.SliceStable(s.basePaths, func(i, j int) bool { return len(s.basePaths[i]) > len(s.basePaths[j]) })
	return s, nil
}

// compileTemplate turns a path template ("/pets/{petId}") into a pattern of the escaped
// request path: the fixed text matched as it stands, each parameter one or more characters
// other than "/". A trailing "/" is optional.
func compileTemplate(template string) (*regexp.Regexp, []string, int, error) {
	var b strings.Builder
	var names []string
	literals := 0
	b.WriteString("^")
	rest := template
	for rest != "" {
		open := strings.IndexByte(rest, '{')
		closing := -1
		if open >= 0 {
			closing = strings.IndexByte(rest[open:], '}')
		}
		if open < 0 || closing < 0 {
			b.WriteString(regexp.QuoteMeta(rest))
			literals += len(rest)
			break
		}
		closing += open
		b.WriteString(regexp.QuoteMeta(rest[:open]))
		literals += open
		names = append(names, rest[open+1:closing])
		b.WriteString("([^/]+)")
		rest = rest[closing+1:]
	}
	if !strings.HasSuffix(template, "/") {
		b.WriteString("/?")
	}
	b.WriteString("$")
	pattern, err := regexp.Compile(b.String())
	return pattern, names, literals, err
}

// ServeHTTP answers one request.
func (s *Server) ServeHTTP(w http.ResponseWriter, r *http.Request) {
	if r.URL.Path == "/_mockserver" || strings.HasPrefix(r.URL.Path, "/_mockserver/") {
		s.serveOwn(w, r)
		return
	}
	body, truncated := readBody(r)
	rec := &statusRecorder{ResponseWriter: w, status: http.StatusOK}
	op, pathParams, allowed := s.match(r)
	opID := ""
	if op != nil {
		opID = op.ID
	}
	switch {
	case op != nil:
		s.answer(rec, r, op, pathParams, body, truncated)
	case isTokenRequest(r, body):
		token(rec)
	case len(allowed) > 0:
		rec.Header().Set("Allow", strings.Join(allowed, ", "))
		problem(rec, http.StatusMethodNotAllowed, "", fmt.Sprintf("method %s is not allowed on %s", r.Method, r.URL.Path))
	default:
		problem(rec, http.StatusNotFound, "", fmt.Sprintf("no operation of the API matches %s %s", r.Method, r.URL.Path))
	}
	s.log.add(s.entry(r, opID, rec.status, body, truncated))
}

// match finds the operation of the request and its path parameters; without one, the methods
// the path is served with.
func (s *Server) match(r *http.Request) (*Operation, map[string]string, []string) {
	paths := []string{r.URL.EscapedPath()}
	if r.URL.Path != paths[0] {
		paths = append(paths, r.URL.Path)
	}
	for _, base := range s.basePaths {
		for _, p := range paths[:1] {
			if strings.HasPrefix(p, base+"/") || p == base {
				paths = append(paths, strings.TrimPrefix(p, base))
			}
		}
	}
	var allowed []string
	for _, p := range paths {
		for _, rt := range s.routes {
			m := rt.pattern.FindStringSubmatch(p)
			if m == nil {
				continue
			}
			if !strings.EqualFold(rt.op.Method, r.Method) && !(r.Method == http.MethodHead && strings.EqualFold(rt.op.Method, http.MethodGet)) {
				allowed = appendOnce(allowed, strings.ToUpper(rt.op.Method))
				continue
			}
			params := map[string]string{}
			for i, name := range rt.names {
				v, err := url.PathUnescape(m[i+1])
				if err != nil {
					v = m[i+1]
				}
				params[name] = v
			}
			return rt.op, params, nil
		}
	}
	return nil, nil, allowed
}

func appendOnce(list []string, v string) []string {
	for _, x := range list {
		if x == v {
			return list
		}
	}
	return append(list, v)
}

// answer checks the request against the operation and writes the operation's response.
func (s *Server) answer(w http.ResponseWriter, r *http.Request, op *Operation, pathParams map[string]string, body []byte, truncated bool) {
	if why := s.checkSecurity(r, op); why != "" {
		w.Header().Set("WWW-Authenticate", `Bearer realm="mock server"`)
		problem(w, http.StatusUnauthorized, op.ID, why)
		return
	}
	if why := checkParams(r, op, pathParams); why != "" {
		problem(w, http.StatusBadRequest, op.ID, why)
		return
	}
	if why := checkBody(r, op, body, truncated); why != "" {
		problem(w, http.StatusBadRequest, op.ID, why)
		return
	}
	s.respond(w, r, op)
}

// checkSecurity says which credentials are missing, or "" when an alternative is met.
func (s *Server) checkSecurity(r *http.Request, op *Operation) string {
	if len(op.Security) == 0 || op.SecurityOptional {
		return ""
	}
	var missing []string
	for _, alternative := range op.Security {
		lacking := ""
		for _, scheme := range alternative {
			if !hasCredential(r, scheme) {
				lacking = describeScheme(scheme)
				break
			}
		}
		if lacking == "" {
			return ""
		}
		missing = appendOnce(missing, lacking)
	}
	return "missing credentials: " + strings.Join(missing, " or ")
}

func hasCredential(r *http.Request, scheme Scheme) bool {
	auth := r.Header.Get("Authorization")
	switch scheme.Kind {
	case "apiKey":
		switch scheme.In {
		case "query":
			return r.URL.Query().Get(scheme.Name) != ""
		case "cookie":
			c, err := r.Cookie(scheme.Name)
			return err == nil && c.Value != ""
		default:
			return r.Header.Get(scheme.Name) != ""
		}
	case "basic":
		return len(auth) > 6 && strings.EqualFold(auth[:6], "basic ")
	case "bearer":
		return len(auth) > 7 && strings.EqualFold(auth[:7], "bearer ")
	default:
		return auth != ""
	}
}

func describeScheme(scheme Scheme) string {
	switch scheme.Kind {
	case "apiKey":
		return fmt.Sprintf("API key %q in the %s", scheme.Name, schemeIn(scheme.In))
	case "basic":
		return "HTTP basic credentials in the Authorization header"
	case "bearer":
		return "a bearer token in the Authorization header"
	default:
		return "an Authorization header"
	}
}

func schemeIn(in string) string {
	if in == "query" || in == "cookie" {
		return in
	}
	return "header"
}

// checkParams says which required parameter is missing, or "".
func checkParams(r *http.Request, op *Operation, pathParams map[string]string) string {
	query := r.URL.Query()
	for _, p := range op.Params {
		if !p.Required || p.Exploded {
			continue
		}
		present := false
		switch p.In {
		case "path":
			present = pathParams[p.Name] != "" || containsName(pathParams, p.Name)
		case "query":
			if _, ok := query[p.Name]; ok {
				present = true
			}
			for key := range query {
				if strings.HasPrefix(key, p.Name+"[") {
					present = true
				}
			}
		case "header":
			present = len(r.Header.Values(p.Name)) > 0
		case "cookie":
			_, err := r.Cookie(p.Name)
			present = err == nil
		default:
			present = true
		}
		if !present {
			return fmt.Sprintf("missing required %s parameter %q", p.In, p.Name)
		}
	}
	return ""
}

func containsName(m map[string]string, name string) bool {
	_, ok := m[name]
	return ok
}

// checkBody says what is wrong with the request body, or "".
func checkBody(r *http.Request, op *Operation, body []byte, truncated bool) string {
	if op.Body == nil {
		return ""
	}
	if len(body) == 0 {
		if op.Body.Required {
			return "missing required request body"
		}
		return ""
	}
	given := r.Header.Get("Content-Type")
	if given == "" {
		return "the request body has no Content-Type"
	}
	media, _, err := mime.ParseMediaType(given)
	if err != nil {
		return fmt.Sprintf("the Content-Type %q does not parse", given)
	}
	if len(op.Body.ContentTypes) > 0 && !anyMediaMatches(op.Body.ContentTypes, media) {
		return fmt.Sprintf("the Content-Type %q is not one of %s", media, strings.Join(op.Body.ContentTypes, ", "))
	}
	if isJSON(media) && !truncated && !json.Valid(body) {
		return "the request body is not valid JSON"
	}
	return ""
}

func anyMediaMatches(declared []string, media string) bool {
	for _, d := range declared {
		if mediaMatches(d, media) {
			return true
		}
	}
	return false
}

// mediaMatches says whether a media type fits a declared one ("*/*", "image/*" or exact).
func mediaMatches(declared, media string) bool {
	d := strings.ToLower(strings.TrimSpace(declared))
	if i := strings.IndexByte(d, ';'); i >= 0 {
		d = strings.TrimSpace(d[:i])
	}
	m := strings.ToLower(media)
	if d == "" || d == "*/*" || d == m {
		return true
	}
	if strings.HasSuffix(d, "/*") {
		return strings.HasPrefix(m, strings.TrimSuffix(d, "*"))
	}
	return false
}

func isJSON(media string) bool {
	m := strings.ToLower(media)
	return m == "application/json" || strings.HasSuffix(m, "+json") || strings.HasSuffix(m, "/json")
}

// respond writes the operation's response.
func (s *Server) respond(w http.ResponseWriter, r *http.Request, op *Operation) {
	res := op.Response
	status := res.Status
	if status == 0 {
		status = http.StatusOK
	}
	gen := newGenerator(s.types)
	for _, h := range res.Headers {
		v := gen.value(h.Shape, maxDepth)
		w.Header().Set(h.Name, headerText(v))
	}
	if res.Kind == "none" || status == http.StatusNoContent || status == http.StatusNotModified || status < 200 {
		w.WriteHeader(status)
		return
	}
	contentType := res.ContentType
	if contentType == "" || strings.Contains(contentType, "*") {
		if res.Kind == "json" {
			contentType = "application/json"
		} else {
			contentType = "application/octet-stream"
		}
	}
	w.Header().Set("Content-Type", contentType)
	switch res.Kind {
	case "stream":
		w.WriteHeader(status)
		if r.Method != http.MethodHead {
			streamBytes(w, op)
		}
	case "text":
		var v any
		if ex, ok := decode(res.Example); ok {
			v = ex
		} else {
			v = gen.value(res.Shape, 0)
		}
		text, ok := v.(string)
		if !ok {
			b, _ := json.Marshal(v)
			text = string(b)
		}
		w.WriteHeader(status)
		if r.Method != http.MethodHead {
			_, _ = io.WriteString(w, text)
		}
	default:
		var v any
		if ex, ok := decode(res.Example); ok {
			v = ex
		} else {
			v = gen.value(res.Shape, 0)
		}
		v = s.paginate(r, op, v)
		b, err := json.Marshal(v)
		if err != nil {
			problem(w, http.StatusInternalServerError, op.ID, "the response does not encode: "+err.Error())
			return
		}
		w.WriteHeader(status)
		if r.Method != http.MethodHead {
			_, _ = w.Write(b)
		}
	}
}

// paginate ends the pages of a paginated operation: a request for a later page gets no
// results and no next cursor; a first page of a URL-paged operation links to the second.
func (s *Server) paginate(r *http.Request, op *Operation, v any) any {
	p := op.Pagination
	if p == nil {
		return v
	}
	query := r.URL.Query()
	later := false
	for _, in := range p.Inputs {
		given := query.Get(in.Name)
		if in.In == "header" {
			given = r.Header.Get(in.Name)
		}
		switch in.Type {
		case "cursor":
			later = later || given != ""
		case "offset":
			n, err := strconv.Atoi(given)
			later = later || (err == nil && n > 0)
		case "page":
			n, err := strconv.Atoi(given)
			later = later || (err == nil && n > 1)
		}
	}
	switch p.Kind {
	case "url":
		if p.NextURL == "" {
			return v
		}
		if query.Get("_mockserver_page") != "" {
			return setAt(v, p.NextURL, nil)
		}
		next := *r.URL
		q := next.Query()
		q.Set("_mockserver_page", "2")
		next.RawQuery = q.Encode()
		return setAt(v, p.NextURL, "http://"+r.Host+next.RequestURI())
	case "cursor":
		if later && p.NextCursor != "" {
			v = setAt(v, p.NextCursor, nil)
		}
		if later && p.Results != "" {
			v = setAt(v, p.Results, []any{})
		}
	default:
		if later {
			v = setAt(v, p.Results, []any{})
		}
	}
	return v
}

// streamBytes writes a download in pieces, flushing each.
func streamBytes(w http.ResponseWriter, op *Operation) {
	piece := []byte("mock download of " + op.ID + "\n")
	flusher, _ := w.(http.Flusher)
	var buf bytes.Buffer
	for buf.Len() < 4096 {
		buf.Write(piece)
	}
	for i := 0; i < 4; i++ {
		if _, err := w.Write(buf.Bytes()); err != nil {
			return
		}
		if flusher != nil {
			flusher.Flush()
		}
	}
}

func headerText(v any) string {
	switch x := v.(type) {
	case string:
		return x
	case nil:
		return ""
	default:
		b, err := json.Marshal(x)
		if err != nil {
			return ""
		}
		return strings.Trim(string(b), `"`)
	}
}

// isTokenRequest says whether a request no operation answers asks for an OAuth2 token (a form
// with a grant type posted to the token URL of a client-credentials or password flow).
func isTokenRequest(r *http.Request, body []byte) bool {
	if r.Method != http.MethodPost {
		return false
	}
	media, _, _ := mime.ParseMediaType(r.Header.Get("Content-Type"))
	if media != "application/x-www-form-urlencoded" {
		return false
	}
	form, err := url.ParseQuery(string(body))
	return err == nil && form.Get("grant_type") != ""
}

// token answers a token request with a bearer token that never expires during a test run.
func token(w http.ResponseWriter) {
	w.Header().Set("Content-Type", "application/json")
	w.Header().Set("Cache-Control", "no-store")
	_, _ = io.WriteString(w, `{"access_token":"mock-access-token","token_type":"Bearer","expires_in":3600}`)
}

// problem writes a JSON problem body.
func problem(w http.ResponseWriter, status int, opID, detail string) {
	body := map[string]any{"type": "about:blank", "title": http.StatusText(status), "status": status, "detail": detail}
	if opID != "" {
		body["operation"] = opID
	}
	b, _ := json.Marshal(body)
	w.Header().Set("Content-Type", "application/problem+json")
	w.Header().Set("X-Content-Type-Options", "nosniff")
	w.WriteHeader(status)
	_, _ = w.Write(b)
}

// readBody reads the request body (the first part of a large one, the rest read and
// dropped so that the client can finish sending it).
func readBody(r *http.Request) ([]byte, bool) {
	if r.Body == nil {
		return nil, false
	}
	defer r.Body.Close()
	body, err := io.ReadAll(io.LimitReader(r.Body, maxLoggedBody))
	if err != nil {
		return body, true
	}
	n, _ := io.Copy(io.Discard, r.Body)
	return body, n > 0
}

type statusRecorder struct {
	http.ResponseWriter
	status int
}

func (s *statusRecorder) WriteHeader(status int) {
	s.status = status
	s.ResponseWriter.WriteHeader(status)
}

func (s *statusRecorder) Flush() {
	if f, ok := s.ResponseWriter.(http.Flusher); ok {
		f.Flush()
	}
}
