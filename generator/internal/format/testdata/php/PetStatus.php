<?php

declare(strict_types=1);

namespace Petstore\Models\Shared;

/** pet status in the store */
enum PetStatus: string
{
    case Available = 'available';
    case Pending = 'pending';
    case Sold = 'sold';
}
