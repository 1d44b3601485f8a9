// Package cli is the runtime of the generated command-line client: the global flags, one
// command per operation built from its table of flags, the request read from the flags and the
// body, the result written as JSON or as a table, pages followed, and the exit codes (0 for a
// success, 1 for an API error, 2 for bad usage).
package cli

import (
	"bytes"
	"context"
	"encoding/json"
	"errors"
	"fmt"
	"io"
	"net/http"
	"os"
	"reflect"
	"sort"
	"strconv"
	"strings"
	"text/tabwriter"
	"time"

	"github.com/spf13/cobra"
)

// The kinds of flag values.
const (
	// KindString is text: strings, dates and date-times.
	KindString = "string"
	// KindInt is a whole number.
	KindInt = "int"
	// KindNumber is a number with a fraction.
	KindNumber = "number"
	// KindBool is true or false.
	KindBool = "bool"
	// KindRaw is a number written as text, kept exactly (decimals, big integers).
	KindRaw = "raw"
	// KindJSON is any other value, given as JSON (a text that is no JSON is taken as a string).
	KindJSON = "json"
)

// Exit codes.
const (
	ExitOK       = 0
	ExitAPIError = 1
	ExitUsage    = 2
)

// Param is one flag of an operation: a path, query or header parameter.
type Param struct {
	// Flag is the flag's name (kebab case, never one of the built-in flags).
	Flag string
	// Path is where the value goes in the JSON form of the request.
	Path []string
	Kind string
	// Array makes the flag repeatable; each value is one item.
	Array bool
	// Enum holds the values the parameter accepts (empty: any).
	Enum     []string
	Required bool
	Help     string
}

// Body says how an operation takes its request body.
type Body struct {
	// Path is where the body goes in the JSON form of the request; nil: the request is the body.
	Path     []string
	Required bool
	// Raw bodies (files, streams) are sent as read instead of as JSON.
	Raw  bool
	Help string
}

// Operation is the table of one operation's command.
type Operation struct {
	Use        string
	Short      string
	Long       string
	Example    string
	Deprecated string
	Params     []Param
	Body       *Body
	// Paged operations answer with a Next method; --all follows it.
	Paged bool
}

// Credential is one flag of the security settings, read from its flag or its environment variable.
type Credential struct {
	Flag string
	// Path is where the value goes in the JSON form of the security settings.
	Path []string
	Help string
}

// UsageError is a mistake on the command line: it exits with ExitUsage.
type UsageError struct{ Err error }

func (e *UsageError) Error() string { return e.Err.Error() }
func (e *UsageError) Unwrap() error { return e.Err }

func usagef(format string, args ...any) error {
	return &UsageError{Err: fmt.Errorf(format, args...)}
}

// App holds the global flags of one run.
type App struct {
	Name      string
	EnvPrefix string
	Root      *cobra.Command

	output      string
	serverURL   string
	serverIndex int
	server      string
	timeout     time.Duration
	credentials map[string]*string
	globals     map[string]*string
	variables   []string
	// the names --server-variable accepts
	variableNames []string
	stdin         io.Reader
	stdout        io.Writer
	stderr        io.Writer
}

// New makes the root command with the global flags.
func New(name, envPrefix, short, long, version string) *App {
	a := &App{Name: name, EnvPrefix: envPrefix, credentials: map[string]*string{}, globals: map[string]*string{},
		stdin: os.Stdin, stdout: os.Stdout, stderr: os.Stderr}
	root := &cobra.Command{
		Use:           name,
		Short:         short,
		Long:          long,
		Version:       version,
		SilenceUsage:  true,
		SilenceErrors: true,
	}
	root.SetFlagErrorFunc(func(_ *cobra.Command, err error) error { return &UsageError{Err: err} })
	f := root.PersistentFlags()
	f.StringVar(&a.output, "output", "json", "how results are written: json or table")
	f.StringVar(&a.serverURL, "server-url", "", "send requests to this server instead of the API's (env "+envPrefix+"_SERVER_URL)")
	f.IntVar(&a.serverIndex, "server-index", -1, "pick the server of the API's list by its position, from 0")
	f.DurationVar(&a.timeout, "timeout", 0, "bound every request (e.g. 30s; 0: no bound)")
	_ = root.RegisterFlagCompletionFunc("output", func(*cobra.Command, []string, string) ([]string, cobra.ShellCompDirective) {
		return []string{"json", "table"}, cobra.ShellCompDirectiveNoFileComp
	})
	a.Root = root
	return a
}

// SetIO replaces standard input, output and error (for tests of the program).
func (a *App) SetIO(in io.Reader, out, errOut io.Writer) {
	a.stdin, a.stdout, a.stderr = in, out, errOut
	a.Root.SetIn(in)
	a.Root.SetOut(out)
	a.Root.SetErr(errOut)
}

// AddServerIDs adds --server, which picks a server by its id.
func (a *App) AddServerIDs(ids []string) {
	a.Root.PersistentFlags().StringVar(&a.server, "server", "", "pick the server with this id: "+strings.Join(ids, ", "))
	_ = a.Root.RegisterFlagCompletionFunc("server", fixedValues(ids))
}

// AddServerVariables adds --server-variable NAME=VALUE, which sets a variable of the server URL.
func (a *App) AddServerVariables(names []string) {
	a.Root.PersistentFlags().StringArrayVar(&a.variables, "server-variable", nil,
		"set a variable of the server URL, NAME=VALUE (repeatable; names: "+strings.Join(names, ", ")+")")
	a.variableNames = names
}

// ServerVariable is the value --server-variable gives the variable, when it does.
func (a *App) ServerVariable(name string) (string, bool) {
	found, value := false, ""
	for _, v := range a.variables {
		if k, val, ok := strings.Cut(v, "="); ok && k == name {
			found, value = true, val
		}
	}
	return value, found
}

// checkServerVariables refuses a --server-variable without "=" or naming no variable.
func (a *App) checkServerVariables() error {
	for _, v := range a.variables {
		k, _, ok := strings.Cut(v, "=")
		known := false
		for _, n := range a.variableNames {
			known = known || n == k
		}
		if !ok || !known {
			return usagef("invalid value %q for --server-variable: NAME=VALUE with NAME one of %s", v, strings.Join(a.variableNames, ", "))
		}
	}
	return nil
}

// AddCredentials adds a flag per credential (one per name), read also from <PREFIX>_<NAME>.
func (a *App) AddCredentials(list []Credential) {
	for _, c := range list {
		if _, ok := a.credentials[c.Flag]; ok {
			continue
		}
		v := new(string)
		a.credentials[c.Flag] = v
		a.Root.PersistentFlags().StringVar(v, c.Flag, "", c.Help+" (env "+a.envName(c.Flag)+")")
	}
}

// AddGlobal adds a flag that sets a parameter of every operation taking it.
func (a *App) AddGlobal(flag, help string) {
	v := new(string)
	a.globals[flag] = v
	a.Root.PersistentFlags().StringVar(v, flag, "", help+" (env "+a.envName(flag)+")")
}

func (a *App) envName(flag string) string {
	return a.EnvPrefix + "_" + strings.ToUpper(strings.ReplaceAll(flag, "-", "_"))
}

// setting is a flag's value, else its environment variable's; whether either is set.
func (a *App) setting(flag string, v *string) (string, bool) {
	if f := a.Root.PersistentFlags().Lookup(flag); f != nil && f.Changed {
		return *v, true
	}
	if env, ok := os.LookupEnv(a.envName(flag)); ok && env != "" {
		return env, true
	}
	return "", false
}

// ServerURL is the server --server-url (or its variable) names, or "".
func (a *App) ServerURL() string {
	if a.serverURL != "" {
		return a.serverURL
	}
	return os.Getenv(a.EnvPrefix + "_SERVER_URL")
}

// ServerIndex is the position --server-index picks, when given.
func (a *App) ServerIndex() (int, bool) { return a.serverIndex, a.serverIndex >= 0 }

// Server is the id --server picks, or "".
func (a *App) Server() string { return a.server }

// Timeout is the bound of --timeout (0: none).
func (a *App) Timeout() time.Duration { return a.timeout }

// Security fills `into` (a pointer to the security settings) from the credentials given;
// whether any was.
func (a *App) Security(list []Credential, into any) (bool, error) {
	values := map[string]any{}
	given := false
	for _, c := range list {
		v, ok := a.setting(c.Flag, a.credentials[c.Flag])
		if !ok || a.credentials[c.Flag] == nil {
			continue
		}
		setPath(values, c.Path, v)
		given = true
	}
	if !given {
		return false, nil
	}
	data, err := json.Marshal(values)
	if err != nil {
		return false, err
	}
	if err := json.Unmarshal(data, into); err != nil {
		return false, usagef("credentials: %v", err)
	}
	return true, nil
}

// Global fills `into` from the global flag (its text as JSON, else as a string); whether it was given.
func (a *App) Global(flag string, into any) (bool, error) {
	v, ok := a.setting(flag, a.globals[flag])
	if !ok {
		return false, nil
	}
	if err := json.Unmarshal(jsonOrString(v), into); err != nil {
		return false, usagef("invalid value %q for --%s: %v", v, flag, err)
	}
	return true, nil
}

func fixedValues(values []string) func(*cobra.Command, []string, string) ([]string, cobra.ShellCompDirective) {
	return func(*cobra.Command, []string, string) ([]string, cobra.ShellCompDirective) {
		return values, cobra.ShellCompDirectiveNoFileComp
	}
}

// Group makes the command of a group of operations.
func (a *App) Group(use, short, long string) *cobra.Command {
	return &cobra.Command{Use: use, Short: short, Long: long, Args: cobra.NoArgs,
		RunE: func(cmd *cobra.Command, args []string) error { return cmd.Help() }}
}

// Input is the request as the flags and the body give it.
type Input struct {
	values   map[string]any
	root     []byte // a body that is the whole request
	raw      []byte
	reader   io.Reader
	hasBody  bool
	bodyRoot bool
}

// Decode fills `into` (a pointer to the request) from the JSON form of the input.
func (in *Input) Decode(into any) error {
	data := in.root
	if data == nil {
		var err error
		if data, err = json.Marshal(in.values); err != nil {
			return err
		}
	}
	if err := json.Unmarshal(data, into); err != nil {
		return usagef("the request does not fit the operation: %v", err)
	}
	return nil
}

// HasBody tells whether a body was given.
func (in *Input) HasBody() bool { return in.hasBody }

// Bytes is a raw body as read.
func (in *Input) Bytes() []byte { return in.raw }

// Reader is a raw body to stream (nil when none was given).
func (in *Input) Reader() io.Reader { return in.reader }

// Command makes the command of one operation; `call` sends the request and returns its result.
func (a *App) Command(op *Operation, call func(ctx context.Context, in *Input) (any, error)) *cobra.Command {
	cmd := &cobra.Command{Use: op.Use, Short: op.Short, Long: op.Long, Example: op.Example, Args: cobra.NoArgs}
	if op.Deprecated != "" {
		cmd.Short = "(deprecated) " + cmd.Short
		cmd.Long = strings.TrimSpace(cmd.Long + "\n\nDeprecated: " + op.Deprecated)
	}
	f := cmd.Flags()
	type reader func() (any, bool, error)
	readers := make([]reader, len(op.Params))
	for i := range op.Params {
		p := op.Params[i]
		help := p.Help
		if len(p.Enum) > 0 {
			help = strings.TrimSpace(help + " (one of " + strings.Join(p.Enum, ", ") + ")")
		}
		if p.Array {
			v := f.StringArray(p.Flag, nil, strings.TrimSpace(help+" (repeatable)"))
			readers[i] = func() (any, bool, error) {
				if !f.Changed(p.Flag) {
					return nil, false, nil
				}
				items := make([]any, 0, len(*v))
				for _, s := range *v {
					item, err := p.convert(s)
					if err != nil {
						return nil, false, err
					}
					items = append(items, item)
				}
				return items, true, nil
			}
		} else {
			switch p.Kind {
			case KindInt:
				v := f.Int64(p.Flag, 0, help)
				readers[i] = func() (any, bool, error) {
					if !f.Changed(p.Flag) {
						return nil, false, nil
					}
					if err := p.check(strconv.FormatInt(*v, 10)); err != nil {
						return nil, false, err
					}
					return *v, true, nil
				}
			case KindNumber:
				v := f.Float64(p.Flag, 0, help)
				readers[i] = func() (any, bool, error) { return *v, f.Changed(p.Flag), nil }
			case KindBool:
				v := f.Bool(p.Flag, false, help)
				readers[i] = func() (any, bool, error) { return *v, f.Changed(p.Flag), nil }
			default:
				v := f.String(p.Flag, "", help)
				readers[i] = func() (any, bool, error) {
					if !f.Changed(p.Flag) {
						return nil, false, nil
					}
					item, err := p.convert(*v)
					return item, err == nil, err
				}
			}
		}
		if len(p.Enum) > 0 {
			_ = cmd.RegisterFlagCompletionFunc(p.Flag, fixedValues(p.Enum))
		}
		if p.Required {
			_ = cmd.MarkFlagRequired(p.Flag)
		}
	}
	var body string
	if op.Body != nil {
		help := op.Body.Help
		if help == "" {
			help = "the request body"
		}
		f.StringVar(&body, "body", "", help+": JSON, @file, or - for standard input")
	}
	var all bool
	if op.Paged {
		f.BoolVar(&all, "all", false, "follow every page and write all results")
	}
	var out string
	f.StringVar(&out, "out", "", "write a downloaded body to this file instead of standard output")
	cmd.RunE = func(cmd *cobra.Command, args []string) error {
		in := &Input{values: map[string]any{}}
		for i, p := range op.Params {
			v, ok, err := readers[i]()
			if err != nil {
				return err
			}
			if ok {
				setPath(in.values, p.Path, v)
			}
		}
		if op.Body != nil {
			if err := a.readBody(op.Body, body, f.Changed("body"), in); err != nil {
				return err
			}
		}
		if a.output != "json" && a.output != "table" {
			return usagef("invalid value %q for --output: json or table", a.output)
		}
		if err := a.checkServerVariables(); err != nil {
			return err
		}
		ctx := cmd.Context()
		if ctx == nil {
			ctx = context.Background()
		}
		result, err := call(ctx, in)
		if err != nil {
			return err
		}
		return a.write(result, all, out)
	}
	return cmd
}

// check refuses a value outside the parameter's closed values.
func (p Param) check(s string) error {
	if len(p.Enum) == 0 {
		return nil
	}
	for _, e := range p.Enum {
		if e == s {
			return nil
		}
	}
	return usagef("invalid value %q for --%s: one of %s", s, p.Flag, strings.Join(p.Enum, ", "))
}

// convert turns a flag's text into its JSON value.
func (p Param) convert(s string) (any, error) {
	if err := p.check(s); err != nil {
		return nil, err
	}
	switch p.Kind {
	case KindInt:
		n, err := strconv.ParseInt(strings.TrimSpace(s), 10, 64)
		if err != nil {
			return nil, usagef("invalid value %q for --%s: a whole number", s, p.Flag)
		}
		return n, nil
	case KindNumber:
		n, err := strconv.ParseFloat(strings.TrimSpace(s), 64)
		if err != nil {
			return nil, usagef("invalid value %q for --%s: a number", s, p.Flag)
		}
		return n, nil
	case KindBool:
		b, err := strconv.ParseBool(strings.TrimSpace(s))
		if err != nil {
			return nil, usagef("invalid value %q for --%s: true or false", s, p.Flag)
		}
		return b, nil
	case KindRaw:
		var n json.Number
		if err := json.Unmarshal([]byte(strings.TrimSpace(s)), &n); err != nil {
			return nil, usagef("invalid value %q for --%s: a number", s, p.Flag)
		}
		return n, nil
	case KindJSON:
		return json.RawMessage(jsonOrString(s)), nil
	}
	return s, nil
}

// jsonOrString is the text when it is JSON, else the text as a JSON string.
func jsonOrString(s string) []byte {
	if json.Valid([]byte(s)) {
		return []byte(s)
	}
	data, _ := json.Marshal(s)
	return data
}

func setPath(values map[string]any, path []string, v any) {
	if len(path) == 0 {
		return
	}
	m := values
	for _, k := range path[:len(path)-1] {
		next, ok := m[k].(map[string]any)
		if !ok {
			next = map[string]any{}
			m[k] = next
		}
		m = next
	}
	m[path[len(path)-1]] = v
}

// readBody reads the body from --body (JSON, @file or -), else from a piped standard input
// when the body is required.
func (a *App) readBody(b *Body, flag string, given bool, in *Input) error {
	var data []byte
	switch {
	case given && flag == "-":
		if b.Raw {
			in.reader, in.hasBody = a.stdin, true
			return nil
		}
		read, err := io.ReadAll(a.stdin)
		if err != nil {
			return err
		}
		data = read
	case given && strings.HasPrefix(flag, "@"):
		name := flag[1:]
		if b.Raw {
			file, err := os.Open(name)
			if err != nil {
				return usagef("--body: %v", err)
			}
			in.reader, in.hasBody = file, true
			return nil
		}
		read, err := os.ReadFile(name)
		if err != nil {
			return usagef("--body: %v", err)
		}
		data = read
	case given:
		data = []byte(flag)
	case b.Required && stdinPiped(a.stdin):
		if b.Raw {
			in.reader, in.hasBody = a.stdin, true
			return nil
		}
		read, err := io.ReadAll(a.stdin)
		if err != nil {
			return err
		}
		data = read
	case b.Required:
		return usagef("the request body is required: --body <json>, --body @file or standard input")
	default:
		return nil
	}
	in.hasBody = true
	if b.Raw {
		in.raw = data
		in.reader = bytes.NewReader(data)
		return nil
	}
	if !json.Valid(data) {
		return usagef("--body: the body is not valid JSON")
	}
	if b.Path == nil {
		in.root = data
		return nil
	}
	setPath(in.values, b.Path, json.RawMessage(data))
	return nil
}

func stdinPiped(r io.Reader) bool {
	f, ok := r.(*os.File)
	if !ok {
		return r != nil
	}
	info, err := f.Stat()
	return err == nil && info.Mode()&os.ModeCharDevice == 0 && (info.Mode()&os.ModeNamedPipe != 0 || info.Mode().IsRegular())
}

// Execute runs the command line and returns the exit code.
func (a *App) Execute(args []string) int {
	a.Root.SetArgs(args)
	err := a.Root.Execute()
	if err == nil {
		return ExitOK
	}
	var usage *UsageError
	if status, body, name, ok := apiError(err); ok {
		if status >= 200 && status < 300 {
			// A success the document does not declare: its body is the result.
			fmt.Fprintln(a.stdout, body)
			return ExitOK
		}
		fmt.Fprintf(a.stderr, "Error: %s (status %d)\n", name, status)
		if body != "" {
			fmt.Fprintln(a.stderr, body)
		}
		return ExitAPIError
	}
	if errors.As(err, &usage) || isCobraUsage(err) {
		fmt.Fprintf(a.stderr, "Error: %v\nRun '%s --help' for usage.\n", err, a.Name)
		return ExitUsage
	}
	fmt.Fprintf(a.stderr, "Error: %v\n", err)
	return ExitAPIError
}

// isCobraUsage tells the command line's own mistakes (unknown commands, arguments or flags,
// missing required flags) from failures of a call.
func isCobraUsage(err error) bool {
	var callErr *callError
	if errors.As(err, &callErr) {
		return false
	}
	return true
}

// callError marks a failure of a call (a network error, an unreadable answer).
type callError struct{ err error }

func (e *callError) Error() string { return e.err.Error() }
func (e *callError) Unwrap() error { return e.err }

// Failed wraps the error of a call so that it exits with ExitAPIError.
func Failed(err error) error {
	if err == nil {
		return nil
	}
	var usage *UsageError
	if errors.As(err, &usage) {
		return err
	}
	return &callError{err: err}
}

// apiError reads an API error: its status, its body and the name of its type.
func apiError(err error) (int, string, string, bool) {
	for e := err; e != nil; e = errors.Unwrap(e) {
		v := reflect.ValueOf(e)
		for v.Kind() == reflect.Pointer || v.Kind() == reflect.Interface {
			if v.IsNil() {
				break
			}
			v = v.Elem()
		}
		if v.Kind() != reflect.Struct {
			continue
		}
		status := 0
		if f := v.FieldByName("StatusCode"); f.IsValid() && f.Kind() == reflect.Int {
			status = int(f.Int())
		} else if f := v.FieldByName("RawResponse"); f.IsValid() {
			if res, ok := f.Interface().(*http.Response); ok && res != nil {
				status = res.StatusCode
			}
		}
		if status == 0 {
			continue
		}
		name := v.Type().Name()
		body := ""
		if f := v.FieldByName("Body"); f.IsValid() && f.Kind() == reflect.String && v.FieldByName("Message").IsValid() {
			body = f.String()
		} else if data, jerr := json.MarshalIndent(e, "", "  "); jerr == nil {
			body = string(data)
		}
		return status, body, name, true
	}
	return 0, "", "", false
}

// write writes a call's result: a downloaded body to --out or standard output, text as it is,
// anything else as JSON or a table; with --all, every page.
func (a *App) write(result any, all bool, out string) error {
	value, kind := content(result)
	if kind == "stream" {
		stream := value.(io.ReadCloser)
		defer stream.Close()
		var w io.Writer = a.stdout
		if out != "" {
			file, err := os.Create(out)
			if err != nil {
				return Failed(err)
			}
			defer file.Close()
			w = file
		}
		if _, err := io.Copy(w, stream); err != nil {
			return Failed(err)
		}
		return nil
	}
	if all {
		pages := []any{value}
		for page := result; ; {
			next, err := nextPage(page)
			if err != nil {
				return Failed(err)
			}
			if next == nil {
				break
			}
			v, _ := content(next)
			pages = append(pages, v)
			page = next
		}
		value = joinPages(pages)
		kind = "json"
	}
	switch kind {
	case "":
		return nil
	case "text":
		fmt.Fprintln(a.stdout, value)
		return nil
	}
	if a.output == "table" {
		return writeTable(a.stdout, value)
	}
	data, err := json.MarshalIndent(value, "", "  ")
	if err != nil {
		return Failed(err)
	}
	fmt.Fprintln(a.stdout, string(data))
	return nil
}

// content is the body field of a response struct that is set, and its kind.
func content(result any) (any, string) {
	v := reflect.ValueOf(result)
	for v.Kind() == reflect.Pointer {
		if v.IsNil() {
			return nil, ""
		}
		v = v.Elem()
	}
	if v.Kind() != reflect.Struct {
		return result, "json"
	}
	t := v.Type()
	for i := 0; i < t.NumField(); i++ {
		f := t.Field(i)
		if !f.IsExported() || f.Name == "StatusCode" || f.Name == "ContentType" || f.Name == "RawResponse" {
			continue
		}
		fv := v.Field(i)
		switch fv.Kind() {
		case reflect.Pointer, reflect.Interface, reflect.Slice, reflect.Map:
			if fv.IsNil() {
				continue
			}
		}
		if stream, ok := fv.Interface().(io.ReadCloser); ok {
			return stream, "stream"
		}
		if s, ok := fv.Interface().(*string); ok {
			return *s, "text"
		}
		return fv.Interface(), "json"
	}
	return nil, ""
}

func nextPage(page any) (any, error) {
	m := reflect.ValueOf(page).MethodByName("Next")
	if !m.IsValid() {
		return nil, nil
	}
	out := m.Call(nil)
	if len(out) != 2 {
		return nil, nil
	}
	if err, _ := out[1].Interface().(error); err != nil {
		return nil, err
	}
	if out[0].IsNil() {
		return nil, nil
	}
	return out[0].Interface(), nil
}

// joinPages makes one list of the pages' results: their items when every page is a list.
func joinPages(pages []any) any {
	items := []any{}
	for _, p := range pages {
		var generic any
		data, err := json.Marshal(p)
		if err != nil || json.Unmarshal(data, &generic) != nil {
			return pages
		}
		list, ok := generic.([]any)
		if !ok {
			return pages
		}
		items = append(items, list...)
	}
	return items
}

// writeTable writes a list of objects as rows under a header of their keys, an object as key
// and value rows, anything else as JSON.
func writeTable(w io.Writer, value any) error {
	var generic any
	data, err := json.Marshal(value)
	if err != nil {
		return Failed(err)
	}
	if err := json.Unmarshal(data, &generic); err != nil {
		return Failed(err)
	}
	tw := tabwriter.NewWriter(w, 0, 4, 2, ' ', 0)
	switch v := generic.(type) {
	case []any:
		keys := []string{}
		seen := map[string]bool{}
		for _, row := range v {
			if obj, ok := row.(map[string]any); ok {
				rowKeys := make([]string, 0, len(obj))
				for k := range obj {
					rowKeys = append(rowKeys, k)
				}
				sort.Strings(rowKeys)
				for _, k := range rowKeys {
					if !seen[k] {
						seen[k] = true
						keys = append(keys, k)
					}
				}
			}
		}
		if len(keys) == 0 {
			for _, row := range v {
				fmt.Fprintln(tw, cell(row))
			}
			break
		}
		fmt.Fprintln(tw, strings.ToUpper(strings.Join(keys, "\t")))
		for _, row := range v {
			obj, _ := row.(map[string]any)
			cells := make([]string, len(keys))
			for i, k := range keys {
				if x, ok := obj[k]; ok {
					cells[i] = cell(x)
				}
			}
			fmt.Fprintln(tw, strings.Join(cells, "\t"))
		}
	case map[string]any:
		keys := make([]string, 0, len(v))
		for k := range v {
			keys = append(keys, k)
		}
		sort.Strings(keys)
		for _, k := range keys {
			fmt.Fprintf(tw, "%s\t%s\n", cellText(k), cell(v[k]))
		}
	default:
		fmt.Fprintln(tw, cell(v))
	}
	return tw.Flush()
}

func cell(v any) string {
	switch x := v.(type) {
	case nil:
		return ""
	case string:
		return cellText(x)
	}
	data, _ := json.Marshal(v)
	return cellText(string(data))
}

// cellText keeps a cell on its line and in its column.
func cellText(s string) string {
	return strings.NewReplacer("\t", " ", "\n", " ", "\r", " ").Replace(s)
}
