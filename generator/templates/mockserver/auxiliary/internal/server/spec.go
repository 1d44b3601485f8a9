package server

import (
	"encoding/json"
	"fmt"
)

// Shape describes the values of a schema: what the server generates for a response body or
// header and what it expects of a request. Named types are shared through Ref.
type Shape struct {
	// Kind is one of object, array, map, string, integer, number, boolean, decimal, bigint,
	// bytes, date, date-time, enum, union, ref, null, stream and any.
	Kind      string            `json:"k"`
	Ref       string            `json:"r,omitempty"`
	Fields    []Field           `json:"f,omitempty"`
	Item      *Shape            `json:"i,omitempty"`
	Values    []json.RawMessage `json:"v,omitempty"`
	Members   []*Shape          `json:"m,omitempty"`
	Tags      []string          `json:"t,omitempty"`
	Property  string            `json:"d,omitempty"`
	Format    string            `json:"o,omitempty"`
	Minimum   *float64          `json:"min,omitempty"`
	Maximum   *float64          `json:"max,omitempty"`
	MinLength *int              `json:"minLen,omitempty"`
	MaxLength *int              `json:"maxLen,omitempty"`
	MinItems  *int              `json:"minItems,omitempty"`
	MaxItems  *int              `json:"maxItems,omitempty"`
	Example   json.RawMessage   `json:"e,omitempty"`
}

// Field is one property of an object shape.
type Field struct {
	Name     string          `json:"n"`
	Shape    *Shape          `json:"s,omitempty"`
	Required bool            `json:"q,omitempty"`
	Const    json.RawMessage `json:"c,omitempty"`
	Default  json.RawMessage `json:"def,omitempty"`
}

// Param is a parameter an operation takes.
type Param struct {
	Name string `json:"n"`
	// In is path, query, header or cookie.
	In       string `json:"in"`
	Required bool   `json:"q,omitempty"`
	// Exploded parameters (objects in the form style) arrive as their properties, not by name.
	Exploded bool `json:"x,omitempty"`
}

// Body is the request body an operation takes.
type Body struct {
	Required     bool     `json:"q,omitempty"`
	ContentTypes []string `json:"ct,omitempty"`
}

// Scheme is one credential a request must carry.
type Scheme struct {
	// Kind is apiKey, basic, bearer or authorization (any Authorization header).
	Kind string `json:"k"`
	// In and Name locate an apiKey: header, query or cookie, and its name.
	In   string `json:"in,omitempty"`
	Name string `json:"n,omitempty"`
}

// Header is a header of a response.
type Header struct {
	Name     string `json:"n"`
	Shape    *Shape `json:"s,omitempty"`
	Required bool   `json:"q,omitempty"`
}

// Response is what the server answers an operation with.
type Response struct {
	Status      int    `json:"status"`
	ContentType string `json:"ct,omitempty"`
	// Kind is json, text, stream or none.
	Kind    string          `json:"kind"`
	Shape   *Shape          `json:"s,omitempty"`
	Example json.RawMessage `json:"e,omitempty"`
	Headers []Header        `json:"h,omitempty"`
}

// PageInput is a request parameter that selects a page.
type PageInput struct {
	Name string `json:"n"`
	In   string `json:"in"`
	// Type is cursor, offset, page or limit.
	Type string `json:"t"`
}

// Pagination says how an operation's pages are asked for and where the answer says what
// comes next; paths are dotted ("data.next"; "" is the whole body).
type Pagination struct {
	// Kind is url, cursor or offsetLimit.
	Kind       string      `json:"k"`
	Inputs     []PageInput `json:"in,omitempty"`
	Results    string      `json:"results,omitempty"`
	NextCursor string      `json:"nextCursor,omitempty"`
	NextURL    string      `json:"nextUrl,omitempty"`
}

// Operation is one operation of the document.
type Operation struct {
	ID     string  `json:"id"`
	Method string  `json:"method"`
	Path   string  `json:"path"`
	Params []Param `json:"params,omitempty"`
	Body   *Body   `json:"body,omitempty"`
	// Security lists the alternatives, each the credentials that must all be present; none
	// means the operation needs none. Optional security is never refused.
	Security         [][]Scheme  `json:"security,omitempty"`
	SecurityOptional bool        `json:"securityOptional,omitempty"`
	Response         Response    `json:"response"`
	Pagination       *Pagination `json:"pagination,omitempty"`
}

// MustOperation reads an operation's description; a description that does not parse is a
// fault of the generated code.
func MustOperation(text string) *Operation {
	op := &Operation{}
	if err := json.Unmarshal([]byte(text), op); err != nil {
		panic(fmt.Sprintf("mock server: operation description: %v", err))
	}
	return op
}

// MustTypes reads the named shapes of the document.
func MustTypes(text string) map[string]*Shape {
	types := map[string]*Shape{}
	if err := json.Unmarshal([]byte(text), &types); err != nil {
		panic(fmt.Sprintf("mock server: type descriptions: %v", err))
	}
	return types
}
