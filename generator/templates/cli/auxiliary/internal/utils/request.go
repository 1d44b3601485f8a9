package utils

import (
	"context"
	"encoding/json"
	"errors"
	"fmt"
	"io"
	"math/big"
	"net/http"
	"net/url"
	"reflect"
	"sort"
	"strconv"
	"strings"
	"time"
)

// HTTPClient sends one request; *http.Client is one.
type HTTPClient interface {
	Do(req *http.Request) (*http.Response, error)
}

// Param is one parameter of a request with the style it is written in.
type Param struct {
	Name    string
	Value   any
	Style   string
	Explode bool
}

// indirect follows pointers; ok is false for nil and for absent nullable fields.
func indirect(v any) (reflect.Value, bool) {
	if v == nil {
		return reflect.Value{}, false
	}
	r := reflect.ValueOf(v)
	for r.Kind() == reflect.Pointer || r.Kind() == reflect.Interface {
		if r.IsNil() {
			return reflect.Value{}, false
		}
		// A stream stays what it is.
		if _, ok := r.Interface().(io.Reader); ok {
			return r, true
		}
		r = r.Elem()
	}
	// A nullable field (a map keyed by bool): its value, when it holds one.
	if r.Kind() == reflect.Map && r.Type().Key().Kind() == reflect.Bool {
		inner := r.MapIndex(reflect.ValueOf(true))
		if !inner.IsValid() {
			return reflect.Value{}, false
		}
		return indirect(inner.Interface())
	}
	return r, true
}

// scalar is the text of a single value; ok is false for values that are not scalars.
func scalar(r reflect.Value) (string, bool) {
	if r.CanInterface() {
		switch x := r.Interface().(type) {
		case time.Time:
			return x.Format(time.RFC3339Nano), true
		case big.Int:
			return x.String(), true
		case json.Number:
			return x.String(), true
		case []byte:
			return string(x), true
		}
	}
	switch r.Kind() {
	case reflect.String:
		return r.String(), true
	case reflect.Bool:
		return strconv.FormatBool(r.Bool()), true
	case reflect.Int, reflect.Int8, reflect.Int16, reflect.Int32, reflect.Int64:
		return strconv.FormatInt(r.Int(), 10), true
	case reflect.Uint, reflect.Uint8, reflect.Uint16, reflect.Uint32, reflect.Uint64:
		return strconv.FormatUint(r.Uint(), 10), true
	case reflect.Float32:
		return strconv.FormatFloat(r.Float(), 'g', -1, 32), true
	case reflect.Float64:
		return strconv.FormatFloat(r.Float(), 'g', -1, 64), true
	}
	return "", false
}

// pairs are the key-value pairs of an object value (a map or a struct by its JSON keys),
// keys of maps in byte order.
func pairs(r reflect.Value) [][2]string {
	var out [][2]string
	switch r.Kind() {
	case reflect.Map:
		keys := make([]string, 0, r.Len())
		values := map[string]string{}
		for _, k := range r.MapKeys() {
			v, ok := indirect(r.MapIndex(k).Interface())
			if !ok {
				continue
			}
			s, ok := scalar(v)
			if !ok {
				continue
			}
			keys = append(keys, fmt.Sprint(k.Interface()))
			values[keys[len(keys)-1]] = s
		}
		sort.Strings(keys)
		for _, k := range keys {
			out = append(out, [2]string{k, values[k]})
		}
	case reflect.Struct:
		t := r.Type()
		for i := 0; i < t.NumField(); i++ {
			f := t.Field(i)
			name := strings.Split(f.Tag.Get("json"), ",")[0]
			if name == "-" || name == "" || !f.IsExported() {
				continue
			}
			v, ok := indirect(r.Field(i).Interface())
			if !ok {
				continue
			}
			s, ok := scalar(v)
			if !ok {
				continue
			}
			out = append(out, [2]string{name, s})
		}
	}
	return out
}

// items are the texts of a list value.
func items(r reflect.Value) []string {
	var out []string
	for i := 0; i < r.Len(); i++ {
		v, ok := indirect(r.Index(i).Interface())
		if !ok {
			continue
		}
		if s, ok := scalar(v); ok {
			out = append(out, s)
		}
	}
	return out
}

// PathParam writes a path parameter in its style (simple, label or matrix).
func PathParam(p Param) string {
	r, ok := indirect(p.Value)
	if !ok {
		return ""
	}
	esc := url.PathEscape
	var prefix, sep, kv string
	switch p.Style {
	case "label":
		prefix, sep, kv = ".", ",", "="
		if p.Explode {
			sep = "."
		}
	case "matrix":
		prefix, sep, kv = ";"+esc(p.Name)+"=", ",", "="
		if p.Explode {
			sep = ";" + esc(p.Name) + "="
		}
	default:
		prefix, sep, kv = "", ",", "="
	}
	if s, ok := scalar(r); ok {
		return prefix + esc(s)
	}
	if r.Kind() == reflect.Slice || r.Kind() == reflect.Array {
		list := items(r)
		for i := range list {
			list[i] = esc(list[i])
		}
		return prefix + strings.Join(list, sep)
	}
	var parts []string
	for _, kvp := range pairs(r) {
		if p.Explode {
			if p.Style == "matrix" {
				parts = append(parts, ";"+esc(kvp[0])+kv+esc(kvp[1]))
				continue
			}
			parts = append(parts, esc(kvp[0])+kv+esc(kvp[1]))
		} else {
			parts = append(parts, esc(kvp[0]), esc(kvp[1]))
		}
	}
	if p.Style == "matrix" && p.Explode {
		return strings.Join(parts, "")
	}
	if p.Explode {
		return prefix + strings.Join(parts, sep)
	}
	return prefix + strings.Join(parts, ",")
}

// BuildPath puts the path parameters into the path template; values are escaped.
func BuildPath(template string, params []Param) string {
	out := template
	for _, p := range params {
		out = strings.ReplaceAll(out, "{"+p.Name+"}", PathParam(p))
	}
	return out
}

// AddQuery adds a query parameter in its style (form, spaceDelimited, pipeDelimited,
// deepObject) to the values.
func AddQuery(q url.Values, p Param) {
	r, ok := indirect(p.Value)
	if !ok {
		return
	}
	if s, ok := scalar(r); ok {
		q.Add(p.Name, s)
		return
	}
	if r.Kind() == reflect.Slice || r.Kind() == reflect.Array {
		list := items(r)
		if len(list) == 0 {
			return
		}
		switch {
		case p.Style == "spaceDelimited" && !p.Explode:
			q.Add(p.Name, strings.Join(list, " "))
		case p.Style == "pipeDelimited" && !p.Explode:
			q.Add(p.Name, strings.Join(list, "|"))
		case p.Explode:
			for _, s := range list {
				q.Add(p.Name, s)
			}
		default:
			q.Add(p.Name, strings.Join(list, ","))
		}
		return
	}
	kvs := pairs(r)
	switch {
	case p.Style == "deepObject":
		for _, kv := range kvs {
			q.Add(p.Name+"["+kv[0]+"]", kv[1])
		}
	case p.Explode:
		for _, kv := range kvs {
			q.Add(kv[0], kv[1])
		}
	default:
		var parts []string
		for _, kv := range kvs {
			parts = append(parts, kv[0], kv[1])
		}
		sep := ","
		switch p.Style {
		case "pipeDelimited":
			sep = "|"
		case "spaceDelimited":
			sep = " "
		}
		if len(parts) > 0 {
			q.Add(p.Name, strings.Join(parts, sep))
		}
	}
}

// HeaderValue writes a header parameter (simple style); ok is false when it has no value.
func HeaderValue(p Param) (string, bool) {
	r, ok := indirect(p.Value)
	if !ok {
		return "", false
	}
	if s, ok := scalar(r); ok {
		return s, true
	}
	if r.Kind() == reflect.Slice || r.Kind() == reflect.Array {
		return strings.Join(items(r), ","), true
	}
	var parts []string
	for _, kv := range pairs(r) {
		if p.Explode {
			parts = append(parts, kv[0]+"="+kv[1])
		} else {
			parts = append(parts, kv[0], kv[1])
		}
	}
	return strings.Join(parts, ","), true
}

// JoinURL joins the server URL, the path and the query. The values of the parameters named in
// `reserved` (and their deepObject keys) keep the reserved characters of URLs as they are, "#"
// aside, which would end the URL.
func JoinURL(server, path string, query url.Values, reserved ...string) (string, error) {
	base, err := url.Parse(strings.TrimSuffix(server, "/"))
	if err != nil {
		return "", fmt.Errorf("invalid server URL: %w", err)
	}
	u := base.String() + path
	if encoded := encodeQuery(query, reserved); encoded != "" {
		if strings.Contains(u, "?") {
			u += "&" + encoded
		} else {
			u += "?" + encoded
		}
	}
	return u, nil
}

// encodeQuery is url.Values.Encode (keys in byte order) with the values of the reserved
// parameters escaped by escapeReserved.
func encodeQuery(q url.Values, reserved []string) string {
	if len(reserved) == 0 {
		return q.Encode()
	}
	keys := make([]string, 0, len(q))
	for k := range q {
		keys = append(keys, k)
	}
	sort.Strings(keys)
	var b strings.Builder
	for _, k := range keys {
		keep := false
		for _, r := range reserved {
			if k == r || strings.HasPrefix(k, r+"[") {
				keep = true
			}
		}
		for _, v := range q[k] {
			if b.Len() > 0 {
				b.WriteByte('&')
			}
			b.WriteString(url.QueryEscape(k))
			b.WriteByte('=')
			if keep {
				b.WriteString(escapeReserved(v))
			} else {
				b.WriteString(url.QueryEscape(v))
			}
		}
	}
	return b.String()
}

// escapeReserved percent-encodes every byte but the unreserved and the reserved characters of
// URLs; "#" (which would end the URL) and "%" are encoded too.
func escapeReserved(s string) string {
	const keep = "-._~:/?[]@!$&'()*+,;="
	var b strings.Builder
	for i := 0; i < len(s); i++ {
		c := s[i]
		if (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || strings.IndexByte(keep, c) >= 0 {
			b.WriteByte(c)
			continue
		}
		fmt.Fprintf(&b, "%%%02X", c)
	}
	return b.String()
}

// ReadBody reads and closes a response body.
func ReadBody(res *http.Response) ([]byte, error) {
	if res.Body == nil {
		return nil, nil
	}
	defer res.Body.Close()
	return io.ReadAll(res.Body)
}

// MatchStatus tells whether a status code matches a code of the document ("200", "4XX",
// "default").
func MatchStatus(status int, codes ...string) bool {
	s := strconv.Itoa(status)
	for _, c := range codes {
		switch {
		case c == "default":
			return true
		case len(c) == 3 && strings.HasSuffix(strings.ToUpper(c), "XX"):
			if s[:1] == c[:1] {
				return true
			}
		case c == s:
			return true
		}
	}
	return false
}

// MatchContentType tells whether a response's content type is the declared one ("*/*" and
// "type/*" match their kind; parameters are not compared).
func MatchContentType(got, want string) bool {
	g := strings.ToLower(strings.TrimSpace(strings.Split(got, ";")[0]))
	w := strings.ToLower(strings.TrimSpace(strings.Split(want, ";")[0]))
	if w == "" || w == "*/*" || g == w {
		return true
	}
	if strings.HasSuffix(w, "/*") {
		return strings.HasPrefix(g, strings.TrimSuffix(w, "*"))
	}
	return false
}

// ErrNoClient is returned when the SDK was given no HTTP client.
var ErrNoClient = errors.New("utils: no HTTP client")

// Send sends the request with the context's cancellation and deadline.
func Send(ctx context.Context, client HTTPClient, req *http.Request) (*http.Response, error) {
	if client == nil {
		return nil, ErrNoClient
	}
	res, err := client.Do(req.WithContext(ctx))
	if err != nil {
		if ctxErr := ctx.Err(); ctxErr != nil {
			return nil, ctxErr
		}
		return nil, err
	}
	return res, nil
}

// FirstSet is the value unless it is absent (IsNil), else the fallback: a call's own parameter,
// else the SDK's global one.
func FirstSet(v, fallback any) any {
	if IsNil(v) {
		return fallback
	}
	return v
}

// IsNil tells whether a value is absent: nil, a nil pointer, slice or map, or an unset
// nullable field.
func IsNil(v any) bool {
	if v == nil {
		return true
	}
	r := reflect.ValueOf(v)
	switch r.Kind() {
	case reflect.Pointer, reflect.Interface, reflect.Map, reflect.Slice:
		return r.IsNil()
	}
	return false
}
