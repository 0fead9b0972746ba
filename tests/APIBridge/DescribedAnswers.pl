#!/usr/bin/perl
# Holds answers to the API description with the OpenAPI 3 validator the contract test uses.
# Usage: DescribedAnswers.pl DESCRIPTION.yaml < ANSWERS.json, where ANSWERS is an array of
# {"method", "path" (as the description names it), "status", "body"}. Prints what does not hold.
use strict;
use warnings;
use JSON::Validator::Schema::OpenAPIv3;
use Mojo::JSON qw(decode_json);
use YAML::XS ();

my $file = shift or die "usage: $0 DESCRIPTION.yaml < ANSWERS.json\n";
local $YAML::XS::Boolean = 'JSON::PP';
my $doc = YAML::XS::LoadFile($file);
my $schema = JSON::Validator::Schema::OpenAPIv3->new($doc);
die "the description is not valid OpenAPI 3: @{$schema->errors}\n" if @{$schema->errors};
$schema->coerce({});
my $answers = decode_json(do { local $/; <STDIN> });
my @failures;
for my $answer (@$answers) {
  my ($method, $path, $status) = @$answer{qw(method path status)};
  my $what = uc($method) . " $path answered $status";
  unless ($doc->{paths}{$path}{$method}{responses}{$status}) {
    push @failures, "$what, which its description does not list";
    next;
  }
  my $value = eval { decode_json($answer->{body}) };
  unless (defined $value) {
    push @failures, "$what with a body that is not JSON";
    next;
  }
  push @failures, "$what with a body its schema refuses: $_"
    for $schema->validate_response([$method, $path, $status],
      {body => sub { {exists => 1, value => $value, content_type => 'application/json'} }});
}
print "$_\n" for @failures;
exit(@failures ? 1 : 0);
