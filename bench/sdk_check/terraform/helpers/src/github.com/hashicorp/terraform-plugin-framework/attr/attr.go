// Package attr is a stand-in of the framework's package of that path (see tftypes).
package attr

import (
	"context"

	"github.com/hashicorp/terraform-plugin-go/tftypes"
)

type Value interface {
	ToTerraformValue(context.Context) (tftypes.Value, error)
}

type Type interface {
	ValueFromTerraform(context.Context, tftypes.Value) (Value, error)
}
