// Package tfsdk is a stand-in of the framework's package of that path (see tftypes); its data
// model conversions are not used by the helpers under test.
package tfsdk

import (
	"context"

	"github.com/hashicorp/terraform-plugin-framework/attr"
	"github.com/hashicorp/terraform-plugin-framework/diag"
)

func ValueFrom(context.Context, any, attr.Type, any) diag.Diagnostics { return nil }
func ValueAs(context.Context, attr.Value, any) diag.Diagnostics       { return nil }
