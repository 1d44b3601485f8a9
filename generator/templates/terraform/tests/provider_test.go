package provider

import (
	"context"
	"strings"
	"testing"

	"github.com/hashicorp/terraform-plugin-framework/provider"
	"github.com/hashicorp/terraform-plugin-framework/resource"
)

// The provider describes itself without errors, and every resource it registers names a type
// of the provider.
func TestProviderAndResources(t *testing.T) {
	ctx := context.Background()
	p := New("test")()
	var meta provider.MetadataResponse
	p.Metadata(ctx, provider.MetadataRequest{}, &meta)
	if meta.TypeName == "" || meta.Version != "test" {
		t.Fatalf("metadata: %+v", meta)
	}
	var schema provider.SchemaResponse
	p.Schema(ctx, provider.SchemaRequest{}, &schema)
	if schema.Diagnostics.HasError() {
		t.Fatalf("provider schema: %v", schema.Diagnostics)
	}
	for _, newResource := range p.Resources(ctx) {
		r := newResource()
		var m resource.MetadataResponse
		r.Metadata(ctx, resource.MetadataRequest{ProviderTypeName: meta.TypeName}, &m)
		if !strings.HasPrefix(m.TypeName, meta.TypeName+"_") {
			t.Errorf("resource type %q is not of the provider %q", m.TypeName, meta.TypeName)
		}
		var s resource.SchemaResponse
		r.Schema(ctx, resource.SchemaRequest{}, &s)
		if s.Diagnostics.HasError() {
			t.Errorf("%s: schema: %v", m.TypeName, s.Diagnostics)
		}
	}
}
