package server

import (
	"embed"
	"encoding/json"
	"net/http"
	"sort"
	"strings"
	"sync"
	"unicode/utf8"
)

//go:embed viewer.html viewer.css viewer.js
var viewerFiles embed.FS

// The most of a request body one log entry keeps (the log holds the latest 1000 requests).
const maxEntryBody = 64 << 10

// LogEntry is one request the server answered.
type LogEntry struct {
	Seq       int                 `json:"seq"`
	Method    string              `json:"method"`
	Path      string              `json:"path"`
	Query     map[string][]string `json:"query,omitempty"`
	Headers   map[string][]string `json:"headers,omitempty"`
	Body      string              `json:"body,omitempty"`
	Binary    bool                `json:"binary,omitempty"`
	Truncated bool                `json:"truncated,omitempty"`
	Operation string              `json:"operation,omitempty"`
	Status    int                 `json:"status"`
}

// requestLog keeps the latest requests; safe for concurrent use.
type requestLog struct {
	mu      sync.Mutex
	max     int
	next    int
	entries []LogEntry
}

func newRequestLog(max int) *requestLog {
	return &requestLog{max: max}
}

func (l *requestLog) add(e LogEntry) {
	l.mu.Lock()
	defer l.mu.Unlock()
	l.next++
	e.Seq = l.next
	l.entries = append(l.entries, e)
	if len(l.entries) > l.max {
		l.entries = append([]LogEntry(nil), l.entries[len(l.entries)-l.max:]...)
	}
}

func (l *requestLog) list() []LogEntry {
	l.mu.Lock()
	defer l.mu.Unlock()
	return append([]LogEntry{}, l.entries...)
}

func (l *requestLog) clear() {
	l.mu.Lock()
	defer l.mu.Unlock()
	l.entries = nil
}

// entry is the log's record of a request, its credentials masked.
func (s *Server) entry(r *http.Request, opID string, status int, body []byte, truncated bool) LogEntry {
	e := LogEntry{Method: r.Method, Path: r.URL.Path, Operation: opID, Status: status, Truncated: truncated}
	if q := r.URL.Query(); len(q) > 0 {
		e.Query = map[string][]string{}
		for k, vs := range q {
			e.Query[k] = s.mask(k, vs)
		}
	}
	if len(r.Header) > 0 {
		e.Headers = map[string][]string{}
		for k, vs := range r.Header {
			e.Headers[k] = s.mask(k, vs)
		}
	}
	if len(body) > maxEntryBody {
		body = body[:maxEntryBody]
		for len(body) > 0 && !utf8.Valid(body) && len(body) > maxEntryBody-4 {
			body = body[:len(body)-1]
		}
		e.Truncated = true
	}
	if utf8.Valid(body) {
		e.Body = string(body)
	} else {
		e.Binary = true
		e.Body = "(" + itoa(len(body)) + " bytes)"
	}
	return e
}

// mask hides the values of credentials, keeping an Authorization header's scheme.
func (s *Server) mask(name string, values []string) []string {
	if !s.secretNames[strings.ToLower(name)] {
		return values
	}
	out := make([]string, len(values))
	for i, v := range values {
		scheme := ""
		if strings.EqualFold(name, "authorization") || strings.EqualFold(name, "proxy-authorization") {
			if sp := strings.IndexByte(v, ' '); sp > 0 {
				scheme = v[:sp+1]
			}
		}
		out[i] = scheme + "(hidden, " + itoa(len(v)-len(scheme)) + " characters)"
	}
	return out
}

// serveOwn answers the server's own routes: the log, as JSON, and the page that shows it.
func (s *Server) serveOwn(w http.ResponseWriter, r *http.Request) {
	h := w.Header()
	h.Set("X-Content-Type-Options", "nosniff")
	h.Set("Cache-Control", "no-store")
	path := strings.TrimPrefix(r.URL.Path, "/_mockserver")
	switch {
	case path == "/log" && r.Method == http.MethodGet:
		entries := s.log.list()
		sort.SliceStable(entries, func(i, j int) bool { return entries[i].Seq < entries[j].Seq })
		b, err := json.Marshal(map[string]any{"requests": entries})
		if err != nil {
			problem(w, http.StatusInternalServerError, "", err.Error())
			return
		}
		h.Set("Content-Type", "application/json")
		_, _ = w.Write(b)
	case path == "/log" && r.Method == http.MethodDelete:
		s.log.clear()
		w.WriteHeader(http.StatusNoContent)
	case path == "/health":
		h.Set("Content-Type", "application/json")
		_, _ = w.Write([]byte(`{"status":"ok"}`))
	case (path == "" || path == "/") && r.Method == http.MethodGet:
		s.file(w, "viewer.html", "text/html; charset=utf-8")
	case path == "/viewer.css":
		s.file(w, "viewer.css", "text/css; charset=utf-8")
	case path == "/viewer.js":
		s.file(w, "viewer.js", "text/javascript; charset=utf-8")
	default:
		problem(w, http.StatusNotFound, "", "no such page of the mock server")
	}
}

func (s *Server) file(w http.ResponseWriter, name, contentType string) {
	b, err := viewerFiles.ReadFile(name)
	if err != nil {
		problem(w, http.StatusNotFound, "", "no such page of the mock server")
		return
	}
	// The page runs only its own script and style; what it shows of a request is text.
	w.Header().Set("Content-Security-Policy", "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'")
	w.Header().Set("Content-Type", contentType)
	_, _ = w.Write(b)
}
