<?php
/**
 * Code generated for the Petstore API. DO NOT EDIT.
 */
declare(strict_types=1);
namespace Petstore\Models\Shared;
use Petstore\Utils\SpeakeasyMetadata;
use JMS\Serializer\Annotation as Serializer;
class Pet
{
    /**
     * @var ?int $id
     */
    #[\JMS\Serializer\Annotation\SerializedName('id')]
    #[\JMS\Serializer\Annotation\SkipWhenNull]
    public ?int $id = null;
    #[\JMS\Serializer\Annotation\SerializedName('name')]
    public string $name;
    /** @var array<string> $photoUrls */
    #[\JMS\Serializer\Annotation\Type('array<string>')]
    public array $photoUrls;
    public ?PetStatus $status = null;
    public function __construct(string $name, array $photoUrls, ?int $id = null, ?PetStatus $status = null) {
        $this->name = $name; $this->photoUrls = $photoUrls;
        $this->id = $id;
        $this->status = $status;
    }
    public function toArray(): array { return array_filter(["id" => $this->id, "name" => $this->name, "photoUrls" => $this->photoUrls, "status" => $this->status?->value], fn($v) => $v !== null); }
}
