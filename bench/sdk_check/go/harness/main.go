// Call harness of `make sdk-check TARGET=go`: drives one generated Go SDK (the module
// "openapi", which the driver's go.mod replaces with the SDK's folder) through the calls of a
// plan against the scripted fake server at FAKE_URL (support/testing/scripted_server.h), and
// checks what the server saw and what the SDK gave.
//
//	FAKE_URL=... go run . <plan.json>
//	MOCK_URL=... go run . <plan.json>
//
// With MOCK_URL the calls go to the generated mock server of the same document instead: each
// call the plan expects a success of is made with its arguments and passes when the SDK
// decodes a 2xx answer into its response without an error; the other calls are skipped
// ("call <name>: skipped") and not counted. A request the SDK sends without credentials gets a
// bearer token, so that operations whose security the plan leaves to the fake server still reach
// the server's answer.
//
// The plans are the Go check's own (bench/sdk_check/go/plans), else those of the TypeScript
// check: a call's method is found by name (case and separators ignored) in the SDK's tree of
// groups, and its arguments after the context are decoded from the plan's "args" into the
// method's own parameter types (a reader field gets a reader over the planned text). Query
// values and results compare date-times as instants. Prints one line per call, "call <name>: ok", "call <name>: FAIL <reason>"
// or "call <name>: absent", then "calls=C calls_ok=K"; exits 0 whether or not calls failed
// (the driver counts them).
package main

import (
	"bytes"
	"context"
	"encoding/json"
	"errors"
	"fmt"
	"io"
	"net/http"
	"net/url"
	"os"
	"reflect"
	"regexp"
	"sort"
	"strconv"
	"strings"
	"time"

	"openapi"
)

type reply struct {
	Status  int               `json:"status"`
	Headers map[string]string `json:"headers"`
	Body    any               `json:"body"`
}

type wantRequest struct {
	Method       string         `json:"method"`
	Path         string         `json:"path"`
	Query        map[string]any `json:"query"`
	RawQuery     *string        `json:"rawQuery"`
	Headers      map[string]any `json:"headers"`
	JSON         any            `json:"json"`
	BodyIncludes []string       `json:"bodyIncludes"`
}

type call struct {
	Name      string            `json:"name"`
	Operation json.RawMessage   `json:"operation"`
	Args      []json.RawMessage `json:"args"`
	Replies   []json.RawMessage `json:"replies"`
	// CancelAfterMs cancels the call's context that long after the call starts.
	CancelAfterMs int `json:"cancelAfterMs"`
	Expect        struct {
		Requests *[]wantRequest `json:"requests"`
		Result   any            `json:"result"`
		Dates    []string       `json:"dates"`
		Error    *struct {
			Status int  `json:"status"`
			Typed  bool `json:"typed"`
		} `json:"error"`
		Pages   *int    `json:"pages"`
		Refused *string `json:"refused"`
		// Cancelled: the call ends with the context's cancellation, well before the reply.
		Cancelled bool `json:"cancelled"`
		// FailsWithinMs: with Server "dead", how soon the call must fail (default 5000).
		FailsWithinMs int `json:"failsWithinMs"`
	} `json:"expect"`
	// Server "dead" sends the call to a closed port of 127.0.0.1: it must fail at once,
	// without a response and without retrying.
	Server string `json:"server"`
}

// deadURL is a port of the loopback address that nothing listens on.
const deadURL = "http://127.0.0.1:9"

type plan struct {
	BasePath string `json:"basePath"`
	Calls    []call `json:"calls"`
}

type seen struct {
	Method  string            `json:"method"`
	Target  string            `json:"target"`
	Headers map[string]string `json:"headers"`
	Body    string            `json:"body"`
	Parts   []struct {
		Name     string `json:"name"`
		FileName string `json:"fileName"`
		Content  string `json:"content"`
	} `json:"parts"`
}

var base = os.Getenv("FAKE_URL")

// mockURL is the generated mock server's address in the mock mode.
var mockURL = os.Getenv("MOCK_URL")

func control(path string, body any) ([]byte, error) {
	var res *http.Response
	var err error
	if body == nil {
		res, err = http.Get(base + path)
	} else {
		data, _ := json.Marshal(body)
		res, err = http.Post(base+path, "application/json", bytes.NewReader(data))
	}
	if err != nil {
		return nil, err
	}
	defer res.Body.Close()
	return io.ReadAll(res.Body)
}

func squash(s string) string {
	return strings.Map(func(r rune) rune {
		if r >= 'A' && r <= 'Z' {
			return r + 32
		}
		if (r >= 'a' && r <= 'z') || (r >= '0' && r <= '9') {
			return r
		}
		return -1
	}, s)
}

func operations(raw json.RawMessage) []string {
	var one string
	if json.Unmarshal(raw, &one) == nil {
		return []string{one}
	}
	var many []string
	_ = json.Unmarshal(raw, &many)
	return many
}

// findMethod looks for the method breadth first in the SDK's groups (exported pointer fields).
func findMethod(sdk reflect.Value, names []string) (reflect.Value, bool) {
	for _, name := range names {
		want := squash(name)
		level := []reflect.Value{sdk}
		for depth := 0; depth < 5 && len(level) > 0; depth++ {
			var next []reflect.Value
			for _, v := range level {
				t := v.Type()
				for i := 0; i < t.NumMethod(); i++ {
					if squash(t.Method(i).Name) == want {
						return v.Method(i), true
					}
				}
				e := v.Elem()
				for i := 0; i < e.NumField(); i++ {
					f := e.Field(i)
					if e.Type().Field(i).IsExported() && f.Kind() == reflect.Pointer && !f.IsNil() && f.Elem().Kind() == reflect.Struct {
						next = append(next, f)
					}
				}
			}
			level = next
		}
	}
	return reflect.Value{}, false
}

// revive turns the plan's {"$date": t}, {"$blob": t} and {"$url": p} into JSON the SDK's
// types decode: a date-time text, the text, and the URL on the fake server.
func revive(v any) any {
	switch x := v.(type) {
	case []any:
		for i := range x {
			x[i] = revive(x[i])
		}
	case map[string]any:
		if len(x) == 1 {
			for k, inner := range x {
				switch k {
				case "$date", "$blob":
					return inner
				case "$url":
					if mockURL != "" {
						return mockURL + fmt.Sprint(inner)
					}
					return base + fmt.Sprint(inner)
				}
			}
		}
		for k := range x {
			x[k] = revive(x[k])
		}
	}
	return v
}

var readerType = reflect.TypeOf((*io.Reader)(nil)).Elem()

// isReader tells whether t is a reader interface (io.Reader, io.ReadCloser, ...), which a plan
// fills with a reader over its text.
func isReader(t reflect.Type) bool {
	return t.Kind() == reflect.Interface && t.NumMethod() > 0 && t.Implements(readerType)
}

// holdsReader tells whether a reader field sits somewhere below t, which JSON cannot fill.
func holdsReader(t reflect.Type, depth int) bool {
	if depth > 6 {
		return false
	}
	switch t.Kind() {
	case reflect.Interface:
		return isReader(t)
	case reflect.Pointer, reflect.Slice, reflect.Array, reflect.Map:
		return holdsReader(t.Elem(), depth+1)
	case reflect.Struct:
		for i := 0; i < t.NumField(); i++ {
			if f := t.Field(i); f.IsExported() && holdsReader(f.Type, depth+1) {
				return true
			}
		}
	}
	return false
}

// jsonKey is the key a struct field is read from: its json tag's name, else its Go name.
func jsonKey(f reflect.StructField) string {
	if name := strings.Split(f.Tag.Get("json"), ",")[0]; name != "" {
		return name
	}
	return f.Name
}

// build makes a value of type t from a plan's JSON-like value. A reader gets a reader over the
// planned text; a struct or list that holds readers below it is filled field by field (its
// own UnmarshalJSON cannot fill an io.Reader); everything else decodes as JSON.
func build(plain any, t reflect.Type) (reflect.Value, error) {
	if isReader(t) {
		return reflect.ValueOf(strings.NewReader(fmt.Sprint(plain))), nil
	}
	if plain != nil && holdsReader(t, 0) {
		switch t.Kind() {
		case reflect.Pointer:
			inner, err := build(plain, t.Elem())
			if err != nil {
				return reflect.Value{}, err
			}
			p := reflect.New(t.Elem())
			p.Elem().Set(inner)
			return p, nil
		case reflect.Slice:
			list, ok := plain.([]any)
			if !ok {
				return reflect.Value{}, fmt.Errorf("a list for %s, got %v", t, plain)
			}
			out := reflect.MakeSlice(t, 0, len(list))
			for _, item := range list {
				v, err := build(item, t.Elem())
				if err != nil {
					return reflect.Value{}, err
				}
				out = reflect.Append(out, v)
			}
			return out, nil
		case reflect.Struct:
			fields, ok := plain.(map[string]any)
			if !ok {
				return reflect.Value{}, fmt.Errorf("an object for %s, got %v", t, plain)
			}
			out := reflect.New(t).Elem()
			for i := 0; i < t.NumField(); i++ {
				f := t.Field(i)
				value, present := fields[jsonKey(f)]
				if !f.IsExported() || !present {
					continue
				}
				v, err := build(value, f.Type)
				if err != nil {
					return reflect.Value{}, fmt.Errorf("%s.%s: %w", t.Name(), f.Name, err)
				}
				out.Field(i).Set(v)
			}
			return out, nil
		}
	}
	data, _ := json.Marshal(plain)
	v := reflect.New(t)
	if err := json.Unmarshal(data, v.Interface()); err != nil {
		return reflect.Value{}, err
	}
	return v.Elem(), nil
}

// argument decodes a plan argument into a value of the parameter type.
func argument(raw json.RawMessage, t reflect.Type) (reflect.Value, error) {
	var plain any
	if err := json.Unmarshal(raw, &plain); err != nil {
		return reflect.Value{}, err
	}
	v, err := build(revive(plain), t)
	if err != nil {
		return reflect.Value{}, fmt.Errorf("argument of type %s: %w", t, err)
	}
	return v, nil
}

func isSubset(want, have any) bool {
	switch w := want.(type) {
	case map[string]any:
		h, ok := have.(map[string]any)
		if !ok {
			return false
		}
		for k, x := range w {
			if !isSubset(x, h[k]) {
				return false
			}
		}
		return true
	case []any:
		h, ok := have.([]any)
		if !ok || len(h) < len(w) {
			return false
		}
		for i := range w {
			if !isSubset(w[i], h[i]) {
				return false
			}
		}
		return true
	case string:
		h, ok := have.(string)
		return w == fmt.Sprint(have) || (ok && sameInstant(w, h))
	default:
		return reflect.DeepEqual(want, have) || fmt.Sprint(want) == fmt.Sprint(have)
	}
}

func holdsSomewhere(want, have any, depth int) bool {
	if isSubset(want, have) {
		return true
	}
	if depth > 3 {
		return false
	}
	switch h := have.(type) {
	case map[string]any:
		for _, v := range h {
			if holdsSomewhere(want, v, depth+1) {
				return true
			}
		}
	case []any:
		for _, v := range h {
			if holdsSomewhere(want, v, depth+1) {
				return true
			}
		}
	}
	return false
}

// plainResult is the response struct as JSON-like values, the raw response left out.
func plainResult(v reflect.Value) any {
	for v.Kind() == reflect.Pointer && !v.IsNil() {
		v = v.Elem()
	}
	if v.Kind() != reflect.Struct {
		return nil
	}
	out := map[string]any{}
	for i := 0; i < v.NumField(); i++ {
		f := v.Type().Field(i)
		if !f.IsExported() || f.Name == "RawResponse" {
			continue
		}
		data, err := json.Marshal(v.Field(i).Interface())
		if err != nil {
			continue
		}
		var plain any
		_ = json.Unmarshal(data, &plain)
		out[f.Name] = plain
	}
	return out
}

var timeType = reflect.TypeOf(time.Time{})

// hasDate tells whether a field tagged `key` below v holds a time.Time.
func hasDate(v reflect.Value, key string, depth int) bool {
	if depth > 6 || !v.IsValid() {
		return false
	}
	switch v.Kind() {
	case reflect.Pointer, reflect.Interface:
		if v.IsNil() {
			return false
		}
		return hasDate(v.Elem(), key, depth+1)
	case reflect.Slice, reflect.Array:
		for i := 0; i < v.Len(); i++ {
			if hasDate(v.Index(i), key, depth+1) {
				return true
			}
		}
	case reflect.Struct:
		for i := 0; i < v.NumField(); i++ {
			f := v.Type().Field(i)
			if !f.IsExported() || f.Name == "RawResponse" {
				continue
			}
			if strings.Split(f.Tag.Get("json"), ",")[0] == key {
				t := f.Type
				for t.Kind() == reflect.Pointer {
					t = t.Elem()
				}
				if t == timeType {
					return true
				}
			}
			if hasDate(v.Field(i), key, depth+1) {
				return true
			}
		}
	}
	return false
}

// sameInstant tells whether two texts are date-times of one instant ("…:00Z" and "…:00.000Z"
// are written differently and mean the same).
func sameInstant(a, b string) bool {
	ta, errA := time.Parse(time.RFC3339Nano, a)
	tb, errB := time.Parse(time.RFC3339Nano, b)
	return errA == nil && errB == nil && ta.Equal(tb)
}

// sameValues compares a query parameter's values in order, date-times as instants.
func sameValues(have, want []string) bool {
	if len(have) != len(want) {
		return false
	}
	for i := range have {
		if have[i] != want[i] && !sameInstant(have[i], want[i]) {
			return false
		}
	}
	return true
}

func checkRequest(want wantRequest, got *seen, i int) string {
	where := fmt.Sprintf("request %d", i+1)
	if got == nil {
		return where + ": not sent"
	}
	u, err := url.Parse(got.Target)
	if err != nil {
		return where + ": bad target " + got.Target
	}
	if want.Method != "" && !strings.EqualFold(want.Method, got.Method) {
		return fmt.Sprintf("%s: method %s, want %s", where, got.Method, want.Method)
	}
	// The plans write paths escaped ("p%201"); the server's target may carry them either way.
	if want.Path != "" && want.Path != u.Path && want.Path != u.EscapedPath() {
		return fmt.Sprintf("%s: path %s, want %s", where, u.Path, want.Path)
	}
	q := u.Query()
	names := make([]string, 0, len(want.Query))
	for name := range want.Query {
		names = append(names, name)
	}
	sort.Strings(names)
	for _, name := range names {
		value := want.Query[name]
		var expected []string
		switch x := value.(type) {
		case nil:
		case []any:
			for _, e := range x {
				expected = append(expected, fmt.Sprint(e))
			}
		default:
			expected = []string{fmt.Sprint(x)}
		}
		all := q[name]
		if !sameValues(all, expected) {
			return fmt.Sprintf("%s: query %s=%q, want %q (%s)", where, name, all, expected, got.Target)
		}
	}
	// The plans write the query in the document's order with spaces as %20; a Go SDK writes the
	// keys in byte order (url.Values) and spaces as "+". Both decode to the same values, which is
	// what is compared: every key with its values in order.
	if want.RawQuery != nil && u.RawQuery != *want.RawQuery {
		wantValues, err1 := url.ParseQuery(*want.RawQuery)
		gotValues, err2 := url.ParseQuery(u.RawQuery)
		if err1 != nil || err2 != nil || !reflect.DeepEqual(wantValues, gotValues) {
			return fmt.Sprintf("%s: query ?%s, want ?%s", where, u.RawQuery, *want.RawQuery)
		}
	}
	for name, value := range want.Headers {
		have, present := got.Headers[name]
		switch x := value.(type) {
		case nil:
			if present {
				return fmt.Sprintf("%s: header %s=%q, want none", where, name, have)
			}
		case string:
			if strings.HasPrefix(x, "~") {
				if !regexp.MustCompile(x[1:]).MatchString(have) {
					return fmt.Sprintf("%s: header %s=%q, want %s", where, name, have, x)
				}
			} else if have != x {
				return fmt.Sprintf("%s: header %s=%q, want %q", where, name, have, x)
			}
		}
	}
	if want.JSON != nil {
		var parsed any
		if json.Unmarshal([]byte(got.Body), &parsed) != nil {
			return where + ": body is not JSON: " + got.Body
		}
		if !isSubset(want.JSON, parsed) {
			return fmt.Sprintf("%s: body %s, want %v", where, got.Body, want.JSON)
		}
	}
	raw := got.Body
	for _, p := range got.Parts {
		raw += "\n" + p.Name + " " + p.FileName + " " + p.Content
	}
	for _, text := range want.BodyIncludes {
		if !strings.Contains(raw, text) {
			return fmt.Sprintf("%s: body lacks %q", where, text)
		}
	}
	return ""
}

// statusOf is the status of an error of the SDK and whether it is a declared (typed) one.
func statusOf(err error) (int, bool, bool) {
	var apiErr interface{ Error() string }
	if errors.As(err, &apiErr) {
		v := reflect.ValueOf(apiErr)
		for v.Kind() == reflect.Pointer && !v.IsNil() {
			v = v.Elem()
		}
		if v.Kind() == reflect.Struct {
			if f := v.FieldByName("StatusCode"); f.IsValid() && f.Kind() == reflect.Int && v.Type().Name() == "APIError" {
				return int(f.Int()), false, true
			}
			if f := v.FieldByName("RawResponse"); f.IsValid() && !f.IsNil() {
				if res, ok := f.Interface().(*http.Response); ok {
					return res.StatusCode, true, true
				}
			}
		}
	}
	return 0, false, false
}

func runCall(c call, basePath string) string {
	if mockURL != "" {
		return runMockCall(c, basePath)
	}
	serverURL := base + basePath
	if c.Server == "dead" {
		serverURL = deadURL
	}
	sdk := reflect.ValueOf(openapi.New(openapi.WithServerURL(serverURL), openapi.WithClient(&http.Client{Timeout: time.Minute})))
	method, found := findMethod(sdk, operations(c.Operation))
	if c.Expect.Refused != nil {
		if found {
			return "the SDK has a method for the operation the plan expects refused"
		}
		return "absent"
	}
	if !found {
		return "no method for operation " + string(c.Operation)
	}
	if c.Server == "dead" {
		return callDeadServer(c, method)
	}
	if _, err := control("/__reset", map[string]any{}); err != nil {
		return "fake server: " + err.Error()
	}
	replies := c.Replies
	if replies == nil {
		replies = []json.RawMessage{}
	}
	if _, err := control("/__script", replies); err != nil {
		return "fake server: " + err.Error()
	}
	t := method.Type()
	ctx, cancel := context.WithCancel(context.Background())
	defer cancel()
	if c.CancelAfterMs > 0 {
		timer := time.AfterFunc(time.Duration(c.CancelAfterMs)*time.Millisecond, cancel)
		defer timer.Stop()
	}
	args := []reflect.Value{reflect.ValueOf(ctx)}
	fixed := t.NumIn()
	if t.IsVariadic() {
		fixed--
	}
	for i := 1; i < fixed; i++ {
		if i-1 < len(c.Args) {
			v, err := argument(c.Args[i-1], t.In(i))
			if err != nil {
				return err.Error()
			}
			args = append(args, v)
		} else {
			args = append(args, reflect.Zero(t.In(i)))
		}
	}
	started := time.Now()
	out := method.Call(args)
	elapsed := time.Since(started)
	result := out[0]
	var callErr error
	if e, ok := out[1].Interface().(error); ok {
		callErr = e
	}
	if c.Expect.Pages != nil && callErr == nil {
		pages := 0
		page := result
		for !page.IsNil() && pages <= *c.Expect.Pages+5 {
			pages++
			next := page.MethodByName("Next")
			if !next.IsValid() {
				return "the response has no Next method"
			}
			res := next.Call(nil)
			if e, ok := res[1].Interface().(error); ok && e != nil {
				callErr = e
				break
			}
			page = res[0]
		}
		if callErr == nil && pages != *c.Expect.Pages {
			return fmt.Sprintf("%d pages, want %d", pages, *c.Expect.Pages)
		}
	}
	data, err := control("/__requests", nil)
	if err != nil {
		return "fake server: " + err.Error()
	}
	var requests []seen
	if err := json.Unmarshal(data, &requests); err != nil {
		return "fake server requests: " + err.Error()
	}
	if c.Expect.Cancelled {
		if callErr == nil {
			return "no error, want the context's cancellation"
		}
		if !errors.Is(callErr, context.Canceled) {
			return "error " + callErr.Error() + ", want context.Canceled"
		}
		// The reply is delayed: a call that waited for it did not end on the cancellation.
		if limit := time.Duration(c.CancelAfterMs)*time.Millisecond + 700*time.Millisecond; elapsed > limit {
			return fmt.Sprintf("the call ended after %s, want within %s", elapsed, limit)
		}
	} else if c.Expect.Error != nil {
		if callErr == nil {
			return fmt.Sprintf("no error, want status %d", c.Expect.Error.Status)
		}
		status, typed, ok := statusOf(callErr)
		if !ok {
			return "error " + callErr.Error() + ", want an error of the API"
		}
		if status != c.Expect.Error.Status {
			return fmt.Sprintf("error status %d, want %d", status, c.Expect.Error.Status)
		}
		if c.Expect.Error.Typed && !typed {
			return "an APIError, want a typed error"
		}
	} else if callErr != nil {
		return "error: " + callErr.Error()
	}
	if c.Expect.Requests != nil {
		want := *c.Expect.Requests
		if len(requests) != len(want) {
			var got []string
			for _, r := range requests {
				got = append(got, r.Method+" "+r.Target)
			}
			return fmt.Sprintf("%d requests, want %d: %s", len(requests), len(want), strings.Join(got, ", "))
		}
		for i := range want {
			if problem := checkRequest(want[i], &requests[i], i); problem != "" {
				return problem
			}
		}
	}
	if c.Expect.Result != nil {
		plain := plainResult(result)
		if !holdsSomewhere(revive(c.Expect.Result), plain, 0) {
			text, _ := json.Marshal(plain)
			if len(text) > 300 {
				text = text[:300]
			}
			return fmt.Sprintf("result %s lacks %v", text, c.Expect.Result)
		}
	}
	for _, key := range c.Expect.Dates {
		if !hasDate(result, key, 0) {
			return "result " + key + " is not a time.Time"
		}
	}
	return ""
}

func main() {
	if len(os.Args) != 2 || (base == "" && mockURL == "") {
		fmt.Fprintln(os.Stderr, "usage: FAKE_URL=... go run . <plan.json> (or MOCK_URL=...)")
		os.Exit(2)
	}
	data, err := os.ReadFile(os.Args[1])
	if err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(2)
	}
	var p plan
	if err := json.Unmarshal(data, &p); err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(2)
	}
	ok, counted := 0, 0
	for _, c := range p.Calls {
		problem := func() (problem string) {
			defer func() {
				if r := recover(); r != nil {
					problem = "harness: " + fmt.Sprint(r)
				}
			}()
			return runCall(c, p.BasePath)
		}()
		if problem != "skipped" {
			counted++
		}
		switch problem {
		case "absent":
			fmt.Printf("call %s: absent\n", c.Name)
		case "skipped":
			fmt.Printf("call %s: skipped\n", c.Name)
		case "":
			ok++
			fmt.Printf("call %s: ok\n", c.Name)
		default:
			fmt.Printf("call %s: FAIL %s\n", c.Name, problem)
		}
	}
	fmt.Println("calls=" + strconv.Itoa(counted) + " calls_ok=" + strconv.Itoa(ok))
}

// callDeadServer calls a method whose SDK points at a closed port: it passes when the call fails
// without a response, soon enough.
func callDeadServer(c call, method reflect.Value) string {
	t := method.Type()
	ctx, cancel := context.WithTimeout(context.Background(), time.Minute)
	defer cancel()
	args := []reflect.Value{reflect.ValueOf(ctx)}
	fixed := t.NumIn()
	if t.IsVariadic() {
		fixed--
	}
	for i := 1; i < fixed; i++ {
		if i-1 < len(c.Args) {
			v, err := argument(c.Args[i-1], t.In(i))
			if err != nil {
				return err.Error()
			}
			args = append(args, v)
		} else {
			args = append(args, reflect.Zero(t.In(i)))
		}
	}
	limit := c.Expect.FailsWithinMs
	if limit <= 0 {
		limit = 5000
	}
	started := time.Now()
	out := method.Call(args)
	elapsed := time.Since(started)
	if e, ok := out[len(out)-1].Interface().(error); !ok || e == nil {
		return "no error from a dead server"
	}
	if elapsed > time.Duration(limit)*time.Millisecond {
		return fmt.Sprintf("failed after %d ms, want within %d ms", elapsed.Milliseconds(), limit)
	}
	return ""
}

// runMockCall makes a call the plan expects a success of against the mock server: it passes
// when the SDK gives no error and a response of a 2xx status (the SDK decoded the body into its
// declared type, or it would have failed).
func runMockCall(c call, basePath string) string {
	if c.Expect.Refused != nil || c.Server == "dead" || c.CancelAfterMs > 0 || c.Expect.Cancelled || c.Expect.Error != nil {
		return "skipped"
	}
	for _, raw := range c.Replies[:min1(len(c.Replies))] {
		var r reply
		if json.Unmarshal(raw, &r) == nil && (r.Status < 200 || r.Status > 299) {
			return "skipped"
		}
	}
	client := &http.Client{Timeout: time.Minute, Transport: withCredentials{http.DefaultTransport}}
	sdk := reflect.ValueOf(openapi.New(openapi.WithServerURL(mockURL+basePath), openapi.WithClient(client)))
	method, found := findMethod(sdk, operations(c.Operation))
	if !found {
		return "no method for operation " + string(c.Operation)
	}
	t := method.Type()
	ctx, cancel := context.WithTimeout(context.Background(), time.Minute)
	defer cancel()
	args := []reflect.Value{reflect.ValueOf(ctx)}
	fixed := t.NumIn()
	if t.IsVariadic() {
		fixed--
	}
	for i := 1; i < fixed; i++ {
		if i-1 < len(c.Args) {
			v, err := argument(c.Args[i-1], t.In(i))
			if err != nil {
				return err.Error()
			}
			args = append(args, v)
		} else {
			args = append(args, reflect.Zero(t.In(i)))
		}
	}
	out := method.Call(args)
	if e, ok := out[len(out)-1].Interface().(error); ok && e != nil {
		return "error: " + e.Error()
	}
	res := out[0]
	for res.Kind() == reflect.Ptr && !res.IsNil() {
		res = res.Elem()
	}
	if res.Kind() == reflect.Struct {
		if f := res.FieldByName("StatusCode"); f.IsValid() && f.Kind() == reflect.Int && (f.Int() < 200 || f.Int() > 299) {
			return fmt.Sprintf("status %d, want a success", f.Int())
		}
		if f := res.FieldByName("RawResponse"); f.IsValid() && !f.IsNil() {
			if raw, ok := f.Interface().(*http.Response); ok && raw.Body != nil {
				_ = raw.Body.Close()
			}
		}
	}
	return ""
}

// min1 is 1 when n > 0, else 0: the first planned reply is the one a success is read from.
func min1(n int) int {
	if n > 0 {
		return 1
	}
	return 0
}

// withCredentials gives a request that carries no Authorization header a bearer token.
type withCredentials struct{ next http.RoundTripper }

func (t withCredentials) RoundTrip(r *http.Request) (*http.Response, error) {
	if r.Header.Get("Authorization") == "" {
		r = r.Clone(r.Context())
		r.Header.Set("Authorization", "Bearer mock-token")
	}
	return t.next.RoundTrip(r)
}
