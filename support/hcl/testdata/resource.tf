resource "acme_pet" "my_pet" {
    name = "fido"
    tags = ["a","b", "c" ]
    owner = {
        id = 10
        display_name = "Jane"
        address = { street = "Main", number = 1 }
    }
    nested_list = [
        {
            a = 1
            bbb = 2
        },
        {
            a = -1
            c = var.x - 1
        },
    ]
    count = length(var.list)>0?1:0
    enabled = !var.disabled && (var.a||var.b)
    description = <<EOT
A pet with ${var.name} and
  indented text ${ upper(var.kind) }
EOT
    script = <<-EOS
      echo "hi"
        echo  two
      EOS
    lifecycle {
      ignore_changes=[tags]
    }
    depends_on = [ acme_owner.o ]
}

data "acme_pets" "all" {}
data "acme_pets" "one" { id = 1 }
